// Field values shared by the TIFF writers: the PhotometricInterpretation of a raster's colour model and
// the rows of a strip.
#pragma once

#include "imageio/ImageRaster.h"

#include <algorithm>
#include <cstdint>

#include <tiffio.h>

inline uint16_t TIFFPhotometricOf(ImageColorModel model) {
    switch (model) {
    case ImageColorModel::Gray:
        return PHOTOMETRIC_MINISBLACK;
    case ImageColorModel::CMYK:
        return PHOTOMETRIC_SEPARATED;
    default:
        return PHOTOMETRIC_RGB;
    }
}

// Rows of about 256 KB a strip: each strip starts its compression afresh, so strips of one or two rows
// (libtiff's default of 8 KB) cost LZW much of its gain and the writer much of its time.
inline uint32_t TIFFRowsPerStrip(int64_t rowBytes, int32_t height) {
    constexpr int64_t kStripBytes = int64_t{256} << 10;
    return static_cast<uint32_t>(
        std::clamp<int64_t>(kStripBytes / std::max<int64_t>(rowBytes, 1), 1, std::max(height, 1)));
}
