#include "IconFiles.h"

#include "FileBytes.h"
#include "ShellCommand.h"

#include <fstream>
#include <sstream>

namespace {

uint32_t BigEndian32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

uint32_t LittleEndian(const std::string &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// The one element of an Apple icon: "icns", the file length, then type, length and data.
void ReadICNS(const std::string &bytes, IconImage &icon) {
    if (bytes.size() < 16 || bytes.compare(0, 4, "icns") != 0 || BigEndian32(bytes, 4) != bytes.size() ||
        BigEndian32(bytes, 12) != bytes.size() - 8)
        return;
    icon.container = "icns";
    icon.type = bytes.substr(8, 4);
    icon.element = bytes.substr(16);
    if (icon.element.size() >= 24 && icon.element.compare(1, 3, "PNG") == 0) {
        icon.width = int32_t(BigEndian32(icon.element, 16));
        icon.height = int32_t(BigEndian32(icon.element, 20));
    }
}

// A Windows icon with one directory entry.
void ReadICO(const std::string &bytes, IconImage &icon) {
    if (bytes.size() < 22 || LittleEndian(bytes, 0, 2) != 0 || LittleEndian(bytes, 2, 2) != 1 ||
        LittleEndian(bytes, 4, 2) != 1)
        return;
    const uint32_t size = LittleEndian(bytes, 14, 4);
    const uint32_t offset = LittleEndian(bytes, 18, 4);
    if (offset != 22 || size_t{offset} + size != bytes.size())
        return;
    icon.container = "ico";
    icon.width = uint8_t(bytes[6]) == 0 ? 256 : uint8_t(bytes[6]);
    icon.height = uint8_t(bytes[7]) == 0 ? 256 : uint8_t(bytes[7]);
    icon.element = bytes.substr(offset);
}

} // namespace

std::vector<int> IconImage::At(int32_t x, int32_t y) const {
    const size_t at = (size_t(y) * size_t(pixelWidth) + size_t(x)) * 4;
    if (x < 0 || y < 0 || x >= pixelWidth || at + 4 > rgba.size())
        return {};
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

IconImage ReadIconImage(const std::filesystem::path &path, const std::filesystem::path &folder) {
    IconImage icon;
    const std::string bytes = ReadFileBytes(path);
    ReadICNS(bytes, icon);
    if (icon.container.empty())
        ReadICO(bytes, icon);
    if (icon.container.empty())
        return icon;
    const std::filesystem::path element = folder / "icon-element.png";
    std::ofstream(element, std::ios::binary) << icon.element;
    std::istringstream size(RunCommand("identify -format '%w' 'png:" + element.string() + "' 2>/dev/null"));
    size >> icon.pixelWidth;
    const std::string pixels =
        RunCommand("convert 'png:" + element.string() + "' -depth 8 rgba:- 2>/dev/null");
    icon.rgba.assign(pixels.begin(), pixels.end());
    return icon;
}
