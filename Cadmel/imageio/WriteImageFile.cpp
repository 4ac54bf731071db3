/*
 * Looks up the encoder for a type identifier and encodes into a file opened at a path given by
 * XSafeOutputFile or WriteNewFile. Those decide when the finished file takes its name.
 */
#include "imageio/WriteImageFile.h"

#include "imageio/ImageEncoder.h"
#include "imageio/ImageFileSink.h"
#include "stream/WriteNewFile.h"
#include "stream/XSafeOutputFile.h"

#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Encodes the raster into the file at `path`; false when it cannot be written or the image not encoded.
bool EncodeToFile(const fs::path &path, const ImageEncoder &encoder, const ImageRaster &raster,
                  const ImageProperties &properties) {
    // Opened read-write because encoders may read back and seek through the sink, as the TIFF
    // callbacks do.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool encoded = false;
    // An allocation failure inside the encoder becomes a plain failure, and the descriptor is
    // still closed below.
    try {
        ImageFileSink sink(fd);
        encoded = encoder.Encode(raster, properties, sink);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    // A failed close also fails the write.
    const bool closed = ::close(fd) == 0;
    return encoded && closed;
}

} // namespace

bool WriteImageFile(const fs::path &url, std::string_view typeIdentifier, const ImageRaster &raster,
                    const ImageProperties &properties) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder)
        return false;
    XSafeOutputFile output;
    // Commit runs only after a successful encode, so a failure leaves the destination untouched.
    return output.TryOpen(url) && EncodeToFile(output.WritePath(), *encoder, raster, properties) &&
           output.Commit();
}

fs::path WriteNewImageFile(const fs::path &folder, std::string_view baseName, std::string_view extension,
                           std::string_view typeIdentifier, const ImageRaster &raster,
                           const ImageProperties &properties) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder)
        return {};
    return WriteNewFile(folder, baseName, extension, [&](const fs::path &path) {
        return EncodeToFile(path, *encoder, raster, properties);
    });
}
