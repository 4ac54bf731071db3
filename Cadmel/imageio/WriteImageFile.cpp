#include "imageio/WriteImageFile.h"

#include "imageio/ImageEncoder.h"
#include "imageio/ImageFileSink.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;

// A new empty file with a hidden random name in `folder`, created exclusively; -1 when none can be made.
int CreateHiddenFile(const fs::path &folder, fs::path &path) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".folivo-%016llx.tmp", random(device));
        path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool WriteImageFile(const fs::path &url, std::string_view typeIdentifier, const ImageRaster &raster,
                    const ImageProperties &properties) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder || url.filename().empty())
        return false;
    const fs::path folder = url.parent_path().empty() ? fs::path(".") : url.parent_path();
    fs::path hidden;
    const int fd = CreateHiddenFile(folder, hidden);
    if (fd < 0)
        return false;
    std::FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(hidden.c_str());
        return false;
    }
    bool encoded = false;
    try {
        ImageFileSink sink(file);
        encoded = encoder->Encode(raster, properties, sink);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    const bool closed = std::fclose(file) == 0;
    if (encoded && closed && std::rename(hidden.c_str(), url.c_str()) == 0)
        return true;
    ::unlink(hidden.c_str());
    return false;
}
