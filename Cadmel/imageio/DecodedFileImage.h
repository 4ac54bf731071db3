// One image read from an image file: 8-bit samples in the file's colour model (RGB or CMYK with or without
// premultiplied alpha last, gray), its resolution and EXIF orientation as stored.
#pragma once

#include "imageio/ImageRaster.h"

#include <cstdint>
#include <vector>

// Thrown for a file the reader of its format finds damaged or cannot decode.
inline constexpr int kImageFileDamaged = -184;

struct DecodedFileImage {
    int32_t width = 0;
    int32_t height = 0;
    ImageColorModel model = ImageColorModel::RGB;
    // RGB and CMYK only: a last, premultiplied alpha sample.
    bool hasAlpha = false;
    // Rows packed without padding.
    std::vector<uint8_t> samples;
    double resolutionX = 72;
    double resolutionY = 72;
    // EXIF orientation 1 to 8 of the stored pixels.
    int32_t orientation = 1;
    // Bits per sample of the file (samples here are always 8 bits).
    int32_t bitsPerComponent = 8;

    int BytesPerPixel() const {
        return model == ImageColorModel::Gray ? 1
                                              : (model == ImageColorModel::CMYK ? 4 : 3) + (hasAlpha ? 1 : 0);
    }
    int64_t BytesPerRow() const { return int64_t{width} * BytesPerPixel(); }
    // A raster over the samples.
    ImageRaster Raster() const;
    // Allocates zeroed samples for the size, model and alpha after checking them against the pixel
    // budget; throws kAllocationFailed beyond it.
    void Allocate();
    // Turns samples written with straight alpha into premultiplied ones.
    void PremultiplyAlpha();
};

class XPixelMap;

// The samples of a device gray, RGB, palette (BGR-tagged) or CMYK map (premultiplied, alpha last); the alpha
// is kept for colour maps when `keepAlpha` is set, and gray with alpha becomes RGB with alpha. Throws
// kImageFileDamaged for a map of another colour space.
DecodedFileImage FileImageFromPixelMap(const XPixelMap &map, bool keepAlpha);
