// Our writer interface over the native image codecs and our own small writers: one encoder per file
// format, found by type identifier.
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

    // Whether the encoder writes rasters of this colour model; others must become RGB first.
    virtual bool Accepts(ImageColorModel model) const { return model == ImageColorModel::RGB; }

    // The encoder of a type identifier; null when there is none.
    static std::unique_ptr<ImageEncoder> ForType(std::string_view typeIdentifier);
};
