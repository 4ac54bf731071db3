/*
 * Builds a new pixel buffer in which each output pixel is copied from the source pixel that the
 * EXIF orientation maps onto it. The loops run over the output's rows and columns, and the source
 * width and height are kept aside for the mirrored indices.
 */
#include "imaging/UprightImage.h"

#include <cstring>
#include <utility>

DecodedFileImage UprightImage(DecodedFileImage image) {
    const int32_t orientation = image.orientation;
    if (orientation <= 1 || orientation > 8)
        return image;
    // Orientations 5 to 8 transpose the image, so the output's width, height and resolutions trade
    // places.
    const bool swap = orientation >= 5;
    DecodedFileImage out;
    out.width = image.width;
    out.height = image.height;
    out.model = image.model;
    out.hasAlpha = image.hasAlpha;
    out.resolutionX = image.resolutionX;
    out.resolutionY = image.resolutionY;
    out.bitsPerComponent = image.bitsPerComponent;
    out.samples.resize(image.samples.size());
    // The swap must come before out.BytesPerRow() is used below, because the output row stride
    // follows the swapped width.
    if (swap) {
        std::swap(out.width, out.height);
        std::swap(out.resolutionX, out.resolutionY);
    }
    const int64_t w = image.width;
    const int64_t h = image.height;
    const size_t bytes = static_cast<size_t>(image.BytesPerPixel());
    for (int64_t y = 0; y < out.height; ++y) {
        uint8_t *target = out.samples.data() + out.BytesPerRow() * y;
        for (int64_t x = 0; x < out.width; ++x, target += bytes) {
            int64_t sx = x;
            int64_t sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            // Orientation 6 turns clockwise: for a 4 by 3 source the output is 3 by 4, and output
            // pixel (0,0) reads source (0,2), the bottom-left corner.
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            // Only orientation 8 reaches this branch, because the range check at the top returns
            // early for every value outside 2 to 8.
            default:
                sx = w - 1 - y;
                sy = x;
                break;
            }
            std::memcpy(target,
                        image.samples.data() + image.BytesPerRow() * sy + static_cast<int64_t>(bytes) * sx,
                        bytes);
        }
    }
    return out;
}
