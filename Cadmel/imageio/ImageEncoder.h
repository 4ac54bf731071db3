// Our writer interface over the native image codecs: one encoder per file format, found by type
// identifier ("public.jpeg", "public.jpeg-2000", "public.png", "com.microsoft.bmp", "public.tiff").
#pragma once

#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"
#include "imageio/ImageSink.h"

#include <memory>
#include <string_view>

class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;

    // Writes one whole file of the raster to `sink`. False when the raster is not valid or too large for
    // the format, or the codec or the sink reports an error; what was written then is no image. Nothing is
    // printed.
    virtual bool Encode(const ImageRaster &raster, const ImageProperties &properties,
                        ImageSink &sink) const = 0;

    // The encoder of a type identifier; null when there is none.
    static std::unique_ptr<ImageEncoder> ForType(std::string_view typeIdentifier);
};
