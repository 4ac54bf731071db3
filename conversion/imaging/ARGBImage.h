// The pixels the image pipeline draws and scales: premultiplied ARGB words in cairo's and pixman's layout,
// and the conversions between them and decoded images of each colour model.
#pragma once

#include "imageio/DecodedFileImage.h"

#include <cstdint>
#include <vector>

struct ARGBImage {
    int32_t width = 0;
    int32_t height = 0;
    // width x height words, rows packed: alpha in the top byte, then red, green, blue, premultiplied.
    std::vector<uint32_t> pixels;

    // Transparent pixels after checking the size against the pixel budget and cairo's limit of 32767 a
    // side; throws kAllocationFailed beyond them.
    void Allocate(int32_t newWidth, int32_t newHeight);
    int Stride() const { return width * 4; }
};

// The image's pixels as drawn: gray and CMYK (through the bundled profile) become RGB.
ARGBImage ARGBImageFromFileImage(const DecodedFileImage &image);
// The canvas in `model`: RGB keeps premultiplied alpha when `keepAlpha` is set, everything else is
// composited over white; gray and CMYK through the bundled profiles.
DecodedFileImage FileImageFromARGBImage(const ARGBImage &canvas, ImageColorModel model, bool keepAlpha);
