// The TIFF PhotometricInterpretation of a raster's colour model, shared by the TIFF writers.
#pragma once

#include "imageio/ImageRaster.h"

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
