// The glyph run of a Glyphs element: its "UnicodeString" and "Indices" laid out into positioned glyphs
// with the font's advances, for upright, sideways and right-to-left text.
#pragma once

#include "font/XText.h"

#include <cstdint>
#include <memory>

class XFont;

// A glyph's advances and the face's ascender, in em.
struct XPSGlyphMetrics {
    double horizontal = 0;
    double vertical = 0;
    double ascender = 0;
};

// The unhinted advances of the glyph at one pixel per em, read under the FreeType lock of the font's lock
// record; 0 for a glyph the face cannot load.
XPSGlyphMetrics GetXPSGlyphAdvance(const XFont &font, int32_t glyph);

// Frees a run and drops the font reference it holds.
struct XPSGlyphRunDeleter {
    void operator()(XText *run) const;
};
using XPSGlyphRun = std::unique_ptr<XText, XPSGlyphRunDeleter>;

// Lays out the text starting at (originX, originY): a leading "{}" of `unicodeString` is dropped and the
// rest read as UTF-8; `indices` maps clusters, gives glyph ids and overrides advances and offsets, in
// hundredths of `emSize`. An odd `bidiLevel` runs the pen leftward. Either text may be null. A run holds at
// most one glyph per byte of the two texts, plus one. Throws -122 when the glyphs cannot be allocated.
XPSGlyphRun BuildXPSGlyphRun(XFont &font, bool sideways, int64_t bidiLevel, const char *indices,
                             double emSize, double originX, double originY, const char *unicodeString);
