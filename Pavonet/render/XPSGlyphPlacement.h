// The advance and offsets ",advance,u,v" of one glyph of a Glyphs element's "Indices".
#pragma once

// A glyph's advance and its offsets u (along the advance) and v (upward), in hundredths of an em.
struct XPSGlyphPlacement {
    double advance = 0;
    double u = 0;
    double v = 0;
};
