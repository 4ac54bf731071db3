#include "imageio/WriteImageFile.h"

#include "imageio/HiddenOutputFile.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageFileSink.h"

#include <new>

bool WriteImageFile(const std::filesystem::path &url, std::string_view typeIdentifier,
                    const ImageRaster &raster, const ImageProperties &properties) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder)
        return false;
    HiddenOutputFile output(url);
    if (!output.IsOpen())
        return false;
    bool encoded = false;
    try {
        ImageFileSink sink(output.File());
        encoded = encoder->Encode(raster, properties, sink);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    return encoded && output.Commit();
}
