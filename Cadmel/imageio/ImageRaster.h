// The pixels handed to the image encoders: 8-bit RGB or CMYK rows, optionally with alpha last, premultiplied
// or straight, or 8-bit gray rows. The raster only looks at the caller's samples, or asks a row
// source for its rows from the top down when it is not held whole.
#pragma once

#include <cstdint>

enum class ImageAlpha { None, PremultipliedLast, Last };

enum class ImageColorModel { RGB, Gray, CMYK };

// Hands out the rows of a raster that is made while it is written (a page rendered in bands).
class ImageRowSource {
public:
    virtual ~ImageRowSource() = default;
    // Row `y`; rows are asked for in order from the top. Null when the row cannot be made.
    virtual const uint8_t *Row(int32_t y) = 0;
};

struct ImageRaster {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t *samples = nullptr;
    int64_t bytesPerRow = 0;
    ImageAlpha alpha = ImageAlpha::None;
    ImageColorModel model = ImageColorModel::RGB;
    // Set when the rows come from a source instead of `samples`; they can then be read once, in order.
    ImageRowSource *rows = nullptr;

    bool HasAlpha() const { return alpha != ImageAlpha::None; }
    // Colour samples per pixel.
    int ColorChannels() const {
        return model == ImageColorModel::Gray ? 1 : model == ImageColorModel::CMYK ? 4 : 3;
    }
    int BytesPerPixel() const { return ColorChannels() + (HasAlpha() ? 1 : 0); }
    // A positive size, no alpha with gray, and rows long enough for their pixels (or a row source).
    bool IsValid() const;
    // Row `y` as its colour samples, or, when `withAlpha` is set, each pixel's colour followed by its
    // straight alpha (255 when the raster has none). Colours whose alpha is dropped are those composited
    // over black. `out` holds width x (ColorChannels() + withAlpha) bytes. False when the row source cannot
    // give the row.
    bool ReadRow(int32_t y, bool withAlpha, uint8_t *out) const;
};
