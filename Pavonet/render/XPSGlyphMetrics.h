// The metrics of one glyph that the glyph-run layout uses.
#pragma once

// A glyph's advances and the face's ascender, in em.
struct XPSGlyphMetrics {
    double horizontal = 0;
    double vertical = 0;
    double ascender = 0;
};
