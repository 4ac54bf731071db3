// Reads back the one image of an Apple or Windows icon file from the container's own header, and its
// pixels as ImageMagick decodes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct IconImage {
    // "icns" or "ico"; empty when the file is neither or its header does not match its length.
    std::string container;
    // The element's type ("ic10"...) in an Apple icon, empty in a Windows icon.
    std::string type;
    // Width and height that the header states (a Windows icon's 0 stands for 256).
    int32_t width = 0;
    int32_t height = 0;
    // The element's bytes: a PNG file in the icons we write.
    std::string element;
    // The element's pixels as 8-bit RGBA, read by ImageMagick; empty when it cannot read them.
    std::vector<uint8_t> rgba;
    int32_t pixelWidth = 0;

    // The red, green, blue and alpha of pixel (x, y).
    std::vector<int> At(int32_t x, int32_t y) const;
};

// The single image of the icon file at `path`; `folder` receives a scratch copy of the element.
IconImage ReadIconImage(const std::filesystem::path &path, const std::filesystem::path &folder);
