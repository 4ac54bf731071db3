#include "PropertyListFixtures.h"

namespace {

constexpr int kReferenceSize = 2;
constexpr int kOffsetSize = 4;

void AppendBigEndian(std::string &out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

} // namespace

std::string NestedArraysXML(int depth) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    text.reserve(text.size() + size_t(depth) * 15 + 16);
    for (int level = 0; level < depth; ++level)
        text += "<array>";
    for (int level = 0; level < depth; ++level)
        text += "</array>";
    return text + "</plist>\n";
}

std::string BinaryPropertyList(const std::vector<std::string> &objects, uint16_t top) {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string &object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const uint64_t table = out.size();
    for (const uint64_t offset : offsets)
        AppendBigEndian(out, offset, kOffsetSize);
    out.append(6, '\0');
    out += char(kOffsetSize);
    out += char(kReferenceSize);
    AppendBigEndian(out, objects.size(), 8);
    AppendBigEndian(out, top, 8);
    AppendBigEndian(out, table, 8);
    return out;
}

std::string BinaryArray(std::initializer_list<uint16_t> references) {
    std::string out;
    if (references.size() < 15) {
        out += char(0xA0 | references.size());
    } else {
        out += char(0xAF);
        out += char(0x11);
        AppendBigEndian(out, references.size(), 2);
    }
    for (const uint16_t reference : references)
        AppendBigEndian(out, reference, kReferenceSize);
    return out;
}

std::string BinaryInteger(uint8_t value) {
    return std::string{char(0x10), char(value)};
}
