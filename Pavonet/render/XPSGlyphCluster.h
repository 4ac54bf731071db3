// One cluster map "(n:m)" of a Glyphs element's "Indices": how many code units map to how many glyphs.
#pragma once

#include <cstdint>

// The code units and glyphs one cluster maps; both are at least 1.
struct XPSGlyphCluster {
    int32_t codeUnits = 1;
    int32_t glyphs = 1;
};
