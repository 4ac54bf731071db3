/*
 * Holds the default sub-sample grid and maps a level to a grid together with its coverage scale.
 */
#include "raster/XAntiAliasingSettings.h"

const XAntiAliasingSettings *DefaultAntiAliasingSettings() {
    static const XAntiAliasingSettings settings{8, 256, 17, 15};
    return &settings;
}

void SetAntiAliasingLevel(XAntiAliasingSettings &settings, int level) {
    struct Grid {
        int32_t level, h, v;
    };
    const Grid grid = level >= 7   ? Grid{8, 17, 15}
                      : level >= 5 ? Grid{6, 8, 8}
                      : level >= 3 ? Grid{4, 5, 3}
                      : level >= 1 ? Grid{2, 2, 2}
                                   : Grid{0, 1, 1};
    // E.g. level 2 gives a 2 x 2 grid: 65280 / 4 = 16320, and 4 samples times 16320, shifted right
    // by 8, is 255.
    settings = {grid.level, 65280 / (grid.h * grid.v), grid.h, grid.v};
}
