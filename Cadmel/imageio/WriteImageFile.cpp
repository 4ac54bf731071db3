#include "imageio/WriteImageFile.h"

#include "imageio/ImageEncoder.h"
#include "imageio/ImageFileSink.h"
#include "stream/XSafeOutputFile.h"

#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace fs = std::filesystem;

bool WriteImageFile(const fs::path &url, std::string_view typeIdentifier, const ImageRaster &raster,
                    const ImageProperties &properties) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder)
        return false;
    XSafeOutputFile output;
    if (!output.TryOpen(url))
        return false;
    const int fd = ::open(output.WritePath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool encoded = false;
    try {
        ImageFileSink sink(fd);
        encoded = encoder->Encode(raster, properties, sink);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    const bool closed = ::close(fd) == 0;
    return encoded && closed && output.Commit();
}
