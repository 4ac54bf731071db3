#include "kit/ImageFormatOfURL.h"

#include "kit/ImageFormats.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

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
    if (url.empty() || !std::filesystem::is_regular_file(url, error))
        return {};
    std::string extension = url.extension().string();
    if (extension.size() < 2)
        return {};
    extension.erase(0, 1);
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
    return type.empty() ? 0 : GetImageFormatForUTI(type, true);
}
