// Group opacity and opacity masks of Canvas, Path and Glyphs elements: the opacity stack of the render
// context and the mask levels opened on the device.
#pragma once

#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// What PushXPSOpacity did for one element, for PopXPSOpacity to undo.
struct XPSOpacityLevel {
    bool active = false;    // an opacity or a mask was given
    bool raised = false;    // the stack grew by one entry
    double replaced = 0;    // the top entry before a full stack took the factor in place
    bool maskBegun = false; // a mask is open on the device and ends with PopMask
    // The painted mask brush (image, visual or gradient) still to be drawn; null when there is none.
    const XXMLElement *mask = nullptr;
};

// Multiplies the opacity in force by the "Opacity" value (held to 0..1) and by a SolidColorBrush mask's
// opacity and colour alpha. Once the stack is full, deeper factors multiply its top entry. A painted mask
// brush is drawn as a mask over `bounds`, unless `callerDrawsMask` asks to leave it in the result;
// masks of any other kind are ignored. Nothing happens without an opacity text and a mask element.
XPSOpacityLevel PushXPSOpacity(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                               const XRect &bounds, std::string_view baseUri, const char *opacityText,
                               const XXMLElement *maskElement, bool callerDrawsMask);

// Restores the opacity in force before the push and pops a mask that was begun.
void PopXPSOpacity(XPSRenderContext &context, const XPSOpacityLevel &level);
