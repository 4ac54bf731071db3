// Pixels the drawing context draws: 8-bit RGBA rows, alpha last and premultiplied, owned by the caller.
#pragma once

#include <cstdint>

struct XCGImage {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t *pixels = nullptr;
    int64_t bytesPerRow = 0;
    // Smooth scaling when drawn larger or smaller than its pixels.
    bool interpolate = true;
};
