// Readers of the "Indices" syntax of a Glyphs element: cluster maps "(n:m)", glyph indices, and the
// advance and offsets ",advance,u,v" of each glyph, separated by ";".
#pragma once

#include <cstdint>

// The code units and glyphs one cluster maps; both are at least 1.
struct XPSGlyphCluster {
    int32_t codeUnits = 1;
    int32_t glyphs = 1;
};

// A glyph's advance and its offsets u (along the advance) and v (upward), in hundredths of an em.
struct XPSGlyphPlacement {
    double advance = 0;
    double u = 0;
    double v = 0;
};

// Reads "(n", then ":m", then one ")" at `text`; each part that is present sets its value, and values
// below 1 become 1. Anything else leaves the cluster alone. Returns the position after what was read.
const char *ParseIndicesCluster(const char *text, XPSGlyphCluster &cluster);

// Reads ",advance" then ",u" then ",v" (each only after the one before it), then skips one ";". A number
// is a run of digits, '+', '-', '.', 'E' and 'e' read as ParseNumberText reads it: an empty run, or one
// whose number overflows, leaves its value alone. An advance read is negated for right-to-left text.
// Returns the position after what was read.
const char *ParseIndicesAdvance(const char *text, bool rightToLeft, XPSGlyphPlacement &placement);

// When `text` starts with a digit, reads the decimal integer there into `value`, held at INT32_MAX, and
// returns the position after it; otherwise returns `text` and leaves `value` alone.
const char *ParseIndicesNumber(const char *text, int32_t &value);

// The number of commas in `text`.
int32_t CountXPSCommas(const char *text);
