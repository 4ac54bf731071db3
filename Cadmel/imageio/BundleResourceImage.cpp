#include "imageio/BundleResourceImage.h"

#include "FVUtil.h"
#include "XException.h"
#include "imageio/ImageDecoder.h"
#include "resource/XResources.h"

std::optional<DecodedFileImage> CreateCGImageFromBundleResource(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    const std::string path =
        dot == std::string_view::npos
            ? XResources::PathForResource(fileName, {})
            : XResources::PathForResource(fileName.substr(0, dot), fileName.substr(dot + 1));
    std::vector<uint8_t> bytes;
    if (path.empty() || readFile(path, bytes) != 0)
        return std::nullopt;
    try {
        std::vector<DecodedFileImage> images = DecodeImageFile(bytes.data(), bytes.size());
        if (images.empty())
            return std::nullopt;
        return std::move(images.front());
    } catch (const XException &) {
        return std::nullopt;
    }
}
