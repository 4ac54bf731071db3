/*
 * Finds an image file's format code in two ways: from the lower-cased name extension through a
 * fixed table of type identifiers, or from the kind detected in the file's first bytes. Both
 * routes end in GetImageFormatForUTI, the extension route restricted to input formats and the
 * content route not. The content route opens the file without blocking and reads only a regular
 * file.
 */
#include "kit/ImageFormatOfURL.h"

#include "kit/ImageFormats.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Extensions are stored lower case and without the dot, matching what GetTypeIdentifierOfURL makes
// of a file name; the declared size must follow the number of entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kExtensionTypes = {{
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"jpe", "public.jpeg"},
    {"jfif", "public.jpeg"},
    {"tif", "public.tiff"},
    {"tiff", "public.tiff"},
    {"png", "public.png"},
    {"gif", "com.compuserve.gif"},
    {"jp2", "public.jpeg-2000"},
    {"j2k", "public.jpeg-2000"},
    {"jpf", "public.jpeg-2000"},
    {"jpx", "public.jpeg-2000"},
    {"j2c", "public.jpeg-2000"},
    {"bmp", "com.microsoft.bmp"},
    {"dib", "com.microsoft.bmp"},
    {"psd", "com.adobe.photoshop-image"},
    {"exr", "com.ilm.openexr-image"},
    {"tga", "com.truevision.tga-image"},
    {"icns", "com.apple.icns"},
    {"webp", "org.webmproject.webp"},
}};

} // namespace

std::string GetTypeIdentifierOfURL(const std::filesystem::path &url) {
    std::error_code error;
    // The error_code overload turns a missing file or a failed status check into false instead of
    // throwing, and directories and other non-regular files also give an empty result.
    if (url.empty() || !std::filesystem::is_regular_file(url, error))
        return {};
    std::string extension = url.extension().string();
    // extension() keeps the leading dot, so a size below 2 means no extension at all or a name
    // ending in a bare dot.
    if (extension.size() < 2)
        return {};
    extension.erase(0, 1);
    // ASCII-only lowering that does not depend on the locale: "Photo.JPEG" yields "jpeg" and then
    // public.jpeg.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const auto &[name, type] : kExtensionTypes)
        if (name == extension)
            return std::string(type);
    return {};
}

int32_t GetImageFormatOfURL(const std::filesystem::path &url) {
    const std::string type = GetTypeIdentifierOfURL(url);
    // An empty identifier short-cuts to 0 without consulting the format table.
    return type.empty() ? 0 : GetImageFormatForUTI(type, true);
}

std::string_view GetTypeIdentifierOfImageFileKind(ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::JPEG:
        return "public.jpeg";
    case ImageFileKind::PNG:
        return "public.png";
    case ImageFileKind::TIFF:
        return "public.tiff";
    case ImageFileKind::GIF:
        return "com.compuserve.gif";
    case ImageFileKind::BMP:
        return "com.microsoft.bmp";
    case ImageFileKind::ICO:
        return "com.microsoft.ico";
    case ImageFileKind::WebP:
        return "org.webmproject.webp";
    case ImageFileKind::JPEG2000:
        return "public.jpeg-2000";
    case ImageFileKind::PSD:
        return "com.adobe.photoshop-image";
    case ImageFileKind::OpenEXR:
        return "com.ilm.openexr-image";
    case ImageFileKind::ICNS:
        return "com.apple.icns";
    case ImageFileKind::SGI:
        return "com.sgi.sgi-image";
    case ImageFileKind::TGA:
        return "com.truevision.tga-image";
    default:
        return {};
    }
}

int32_t GetImageFormatOfImageSource(const std::filesystem::path &url) {
    // Enough for every signature; a FIFO or device is not waited on.
    uint8_t bytes[64];
    ssize_t length = -1;
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = url.empty() ? -1 : ::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    struct stat status {};
    // The type is checked on the descriptor already opened, so the file that is read is the one
    // tested. A single read takes up to 64 bytes, and a shorter file passes its actual length on
    // to detection.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        length = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // Covers a failed read (-1), an empty file (0), and a non-regular file, where length stays -1.
    if (length <= 0)
        return 0;
    return GetImageFormatForUTI(
        GetTypeIdentifierOfImageFileKind(DetectImageFileKind(bytes, static_cast<size_t>(length))), false);
}
