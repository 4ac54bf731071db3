// Sub-sampling of the anti-aliased scan converter and the glyph renderer: h x v samples per pixel.
#pragma once

#include <cstdint>

struct XAntiAliasingSettings {
    int32_t level;         // 0 (none), 2, 4, 6 or 8
    int32_t coverageScale; // 65280 / (h v): a full pixel of samples times it, shifted by 8, is 255
    int32_t h;
    int32_t v;
};

// The process-wide record, {8, 256, 17, 15}.
const XAntiAliasingSettings *DefaultAntiAliasingSettings();
// Fills `settings` for `level`: 7 and above 17 x 15, 5-6 8 x 8, 3-4 5 x 3, 1-2 2 x 2, 0 and below 1 x 1.
void SetAntiAliasingLevel(XAntiAliasingSettings &settings, int level);
