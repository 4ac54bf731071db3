// What a glyph run needs from its font; defined with XFont.
#pragma once

#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <cstdint>

class XFont;

// The box of `glyph` mapped by `m`.
XRect XTextGlyphBounds(XFont *font, int32_t glyph, const XMatrix &m);
// Adds one reference to `font`.
void XTextRetainFont(XFont *font);
