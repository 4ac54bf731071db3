// The stroke attributes of a Path (caps, join, miter limit, thickness and dashes) read into a stroke
// state that a device can use as it is.
#pragma once

class XXMLElement;
struct XStrokeState;

// Fills `stroke` from the element's attributes. A thickness of 0 or less gives width 0 and sets
// `zeroThickness`; an absent one is 1. The miter limit is at least 1 (10 when absent). Dash lengths and
// the dash offset are multiples of the width; a pattern with a negative length, or with no length above
// 0, makes the stroke solid.
void ParseXPSStrokeState(const XXMLElement &element, XStrokeState &stroke, bool &zeroThickness);
