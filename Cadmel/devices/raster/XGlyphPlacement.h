// Where the raster device draws one glyph of a run: the whole device pixel of its origin and the glyph
// matrix that carries the rest, rounded down to fifths of a pixel so that glyph masks can be cached.
#pragma once

#include "geometry/XMatrix.h"

#include <cstdint>

class XText;
struct XTextItem;

struct XGlyphPlacement {
    // Device pixel the glyph mask is drawn at.
    int32_t x;
    int32_t y;
    // Glyph space to device space with the sub-pixel offsets (0, 0.2, ... 0.8) as its translation.
    XMatrix matrix;
    // The same with the full device translation, for glyphs drawn as outlines.
    XMatrix deviceMatrix;
};

XGlyphPlacement PlaceGlyph(const XText &run, const XTextItem &item, const XMatrix &ctm);
