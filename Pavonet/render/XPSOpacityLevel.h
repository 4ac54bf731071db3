// The record of the group opacity and opacity mask that one element opened.
#pragma once

class XXMLElement;

// What PushXPSOpacity did for one element, for PopXPSOpacity to undo.
struct XPSOpacityLevel {
    bool active = false;    // an opacity or a mask was given
    bool raised = false;    // the stack grew by one entry
    double replaced = 0;    // the top entry before a full stack took the factor in place
    bool maskBegun = false; // a mask is open on the device and ends with PopMask
    // The painted mask brush (image, visual or gradient) still to be drawn; null when there is none.
    const XXMLElement *mask = nullptr;
};
