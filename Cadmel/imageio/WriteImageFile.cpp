#include "imageio/WriteImageFile.h"

#include "imageio/ImageEncoder.h"
#include "imageio/ImageFileSink.h"
#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <new>

namespace fs = std::filesystem;

bool WriteImageFile(const fs::path &url, std::string_view typeIdentifier, const ImageRaster &raster,
                    const ImageProperties &properties) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder)
        return false;
    XSafeOutputFile output;
    if (!output.TryOpen(url))
        return false;
    std::FILE *file = std::fopen(output.WritePath().c_str(), "w+be");
    if (!file)
        return false;
    bool encoded = false;
    try {
        ImageFileSink sink(file);
        encoded = encoder->Encode(raster, properties, sink);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    const bool closed = std::fclose(file) == 0;
    return encoded && closed && output.Commit();
}
