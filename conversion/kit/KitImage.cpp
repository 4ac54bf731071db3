/*
 * Converts a decoded image's pixel size to points, so 300 pixels at 150 dpi measure 144 points.
 */
#include "kit/KitImage.h"

#include <poppler-document.h>

KitSize ImageSizeInPoints(const DecodedFileImage &image) {
    const double x = image.resolutionX > 0 ? image.resolutionX : 72;
    const double y = image.resolutionY > 0 ? image.resolutionY : 72;
    return {image.width * 72.0 / x, image.height * 72.0 / y};
}

KitPDFImageRep::~KitPDFImageRep() = default;
