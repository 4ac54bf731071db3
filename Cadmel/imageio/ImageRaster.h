// The pixels handed to the image encoders: 8-bit RGB rows, optionally with alpha last, premultiplied or
// straight. The raster only looks at the caller's samples.
#pragma once

#include <cstdint>

enum class ImageAlpha { None, PremultipliedLast, Last };

struct ImageRaster {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t *samples = nullptr;
    int64_t bytesPerRow = 0;
    ImageAlpha alpha = ImageAlpha::None;

    bool HasAlpha() const { return alpha != ImageAlpha::None; }
    int BytesPerPixel() const { return HasAlpha() ? 4 : 3; }
    // A positive size and rows long enough for their pixels.
    bool IsValid() const;
    // Row `y` as RGB, or as RGBA with straight alpha when `withAlpha` is set and the raster has alpha.
    // Colours whose alpha is dropped are those composited over black. `out` holds width x 3 or 4 bytes.
    void ReadRow(int32_t y, bool withAlpha, uint8_t *out) const;
};
