// Font parts for the Glyphs tests: DejaVu Sans from fonts-dejavu-core as it is, obfuscated the way a
// producer stores it in a package, joined with another font into a collection, or with its character
// maps relabelled or replaced.
#pragma once

#include "FileBytes.h"
#include "FontObfuscation.h"
#include "RenderFixtures.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GlyphFixtures {

inline constexpr const char *kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char *kDejaVuSansMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline uint32_t ReadU32(const std::string &bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}
inline uint16_t ReadU16(const std::string &bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}
inline void WriteU32(std::string &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}
inline void WriteU16(std::string &bytes, size_t at, uint16_t value) {
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}
inline void AppendU16(std::string &bytes, uint16_t value) {
    bytes += char(value >> 8);
    bytes += char(value);
}

// Offset of the table directory record with that tag; 0 when there is none.
inline size_t FindTableRecord(const std::string &font, size_t fontStart, std::string_view tag) {
    const uint16_t count = ReadU16(font, fontStart + 4);
    for (size_t i = 0; i < count; ++i) {
        const size_t record = fontStart + 12 + 16 * i;
        if (std::string_view(font).substr(record, 4) == tag)
            return record;
    }
    return 0;
}

// A TrueType collection holding the fonts in order.
inline std::string Collection(const std::vector<std::string> &fonts) {
    std::string out = "ttcf";
    AppendU16(out, 1);
    AppendU16(out, 0);
    out.append(4 + 4 * fonts.size(), '\0');
    WriteU32(out, 8, uint32_t(fonts.size()));
    for (size_t f = 0; f < fonts.size(); ++f) {
        out.append((4 - out.size() % 4) % 4, '\0');
        const size_t base = out.size();
        WriteU32(out, 12 + 4 * f, uint32_t(base));
        out += fonts[f];
        const uint16_t count = ReadU16(out, base + 4);
        for (size_t i = 0; i < count; ++i) {
            const size_t offset = base + 12 + 16 * i + 8;
            WriteU32(out, offset, ReadU32(out, offset) + uint32_t(base));
        }
    }
    return out;
}

// The font with the (platform, encoding) ids of its character maps replaced, in the order they are stored.
inline std::string WithCharMapIds(std::string font, const std::vector<std::pair<uint16_t, uint16_t>> &ids) {
    const size_t cmap = ReadU32(font, FindTableRecord(font, 0, "cmap") + 8);
    const uint16_t count = ReadU16(font, cmap + 2);
    for (size_t i = 0; i < count && i < ids.size(); ++i) {
        WriteU16(font, cmap + 4 + 8 * i, ids[i].first);
        WriteU16(font, cmap + 6 + 8 * i, ids[i].second);
    }
    return font;
}

// The font with a single symbol character map (3, 0) that maps the codes first..last to the glyphs from
// firstGlyph on.
inline std::string WithSymbolCharMap(std::string font, uint16_t first, uint16_t last, uint16_t firstGlyph) {
    std::string table;
    AppendU16(table, 0); // version
    AppendU16(table, 1); // one map
    AppendU16(table, 3);
    AppendU16(table, 0);
    table += std::string("\0\0\0\x0c", 4);
    const uint16_t segments = 2;
    AppendU16(table, 4);                 // format
    AppendU16(table, 16 + 8 * segments); // length
    AppendU16(table, 0);                 // language
    AppendU16(table, 2 * segments);
    AppendU16(table, 4);
    AppendU16(table, 1);
    AppendU16(table, 0);
    AppendU16(table, last);
    AppendU16(table, 0xFFFF);
    AppendU16(table, 0);
    AppendU16(table, first);
    AppendU16(table, 0xFFFF);
    AppendU16(table, uint16_t(firstGlyph - first));
    AppendU16(table, 1);
    AppendU16(table, 0);
    AppendU16(table, 0);

    font.append((4 - font.size() % 4) % 4, '\0');
    const size_t record = FindTableRecord(font, 0, "cmap");
    WriteU32(font, record + 8, uint32_t(font.size()));
    WriteU32(font, record + 12, uint32_t(table.size()));
    return font + table;
}

// The part that the Glyphs of these tests name by default.
inline constexpr std::string_view kSansPart = "/Fonts/DejaVuSans.ttf";

// A Glyphs element in black DejaVu Sans at 10 page units per em from (10, 20), with more attributes.
inline std::string Glyphs(std::string_view attributes, std::string_view children = {}) {
    std::string markup = R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="10" )"
                         R"(OriginX="10" OriginY="20" )" +
                         std::string(attributes);
    if (children.empty())
        return markup + "/>";
    return markup + ">" + std::string(children) + "</Glyphs>";
}

// A page drawn once, with the document kept for a look at its fonts and links.
struct DrawnPage {
    std::unique_ptr<RenderFixtures::Document> doc;
    RenderFixtures::Rendered rendered;
};

using Parts = std::vector<std::pair<std::string, std::string>>;

inline DrawnPage Draw(std::string_view content, const Parts &parts,
                      std::vector<std::string> linkTargets = {}) {
    DrawnPage page;
    page.doc = RenderFixtures::Open({{RenderFixtures::Page(content), std::move(linkTargets)}}, parts);
    page.rendered = RenderFixtures::Render(*page.doc, 0);
    return page;
}

// The glyph list of a FillText or ClipText line: "id:U+XXXX@x,y ...".
inline std::string GlyphList(std::string_view line) {
    const size_t at = line.find("glyphs=");
    return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 7));
}

} // namespace GlyphFixtures
