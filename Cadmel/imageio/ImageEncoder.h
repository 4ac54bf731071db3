// Our writer interface over the native image codecs and our own small writers: one encoder per file
// format, found by type identifier.
#pragma once

#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"
#include "imageio/ImageSink.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;

    // Writes one whole file of the raster to `sink`. False when the raster is not valid, of a colour model
    // the encoder does not accept or too large for the format, or the codec or the sink reports an error;
    // what was written then is no image. Nothing is printed.
    bool Encode(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const {
        return raster.IsValid() && Accepts(raster.model) && raster.width <= MaximumSide() &&
               raster.height <= MaximumSide() && Write(raster, properties, sink);
    }

    // Whether the encoder writes rasters of this colour model (RGB and gray unless it says otherwise);
    // others must become RGB first.
    virtual bool Accepts(ImageColorModel model) const { return model != ImageColorModel::CMYK; }

    // The longest side in pixels the format holds.
    virtual int32_t MaximumSide() const { return std::numeric_limits<int32_t>::max(); }

    // The encoder of a type identifier; null when there is none.
    static std::unique_ptr<ImageEncoder> ForType(std::string_view typeIdentifier);

private:
    // Encode for a valid raster of an accepted colour model.
    virtual bool Write(const ImageRaster &raster, const ImageProperties &properties,
                       ImageSink &sink) const = 0;
};
