#include "TinyTrueTypeFont.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes &out, int value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void Put32(Bytes &out, uint32_t value) {
    Put16(out, int(value >> 16));
    Put16(out, int(value & 0xFFFF));
}
void Put16s(Bytes &out, std::initializer_list<int> values) {
    for (const int v : values)
        Put16(out, v);
}
void Write32(Bytes &out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A simple glyph of one closed contour through on-curve points, coordinates as 16-bit deltas.
Bytes SimpleGlyph(std::initializer_list<std::pair<int, int>> points) {
    int xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x8000, yMax = -0x8000;
    for (const auto &[x, y] : points) {
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
    Bytes glyph;
    Put16s(glyph, {1, xMin, yMin, xMax, yMax, int(points.size()) - 1, 0});
    for (size_t i = 0; i < points.size(); ++i)
        glyph.push_back(0x01); // on curve, both coordinates as words
    int last = 0;
    for (const auto &p : points) {
        Put16(glyph, p.first - last);
        last = p.first;
    }
    last = 0;
    for (const auto &p : points) {
        Put16(glyph, p.second - last);
        last = p.second;
    }
    if (glyph.size() % 2)
        glyph.push_back(0);
    return glyph;
}

uint32_t TableChecksum(const Bytes &table) {
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < table.size() ? table[i + k] : 0);
        sum += word;
    }
    return sum;
}

} // namespace

std::vector<uint8_t> TinyTrueTypeFont() {
    constexpr int kGlyphs = 4;
    // Composite: the square, then the triangle moved right by 100 units.
    Bytes composite;
    Put16s(composite, {-1, 0, 0, 900, 700});
    Put16s(composite, {0x0001 | 0x0002 | 0x0020, 1, 0, 0}); // word xy arguments, more components
    Put16s(composite, {0x0001 | 0x0002, 2, 100, 0});
    const Bytes glyphs[kGlyphs] = {Bytes{}, SimpleGlyph({{100, 0}, {100, 700}, {600, 700}, {600, 0}}),
                                   SimpleGlyph({{50, 0}, {400, 700}, {750, 0}}), composite};

    Bytes glyf, loca;
    for (const Bytes &glyph : glyphs) {
        Put32(loca, uint32_t(glyf.size()));
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
    }
    Put32(loca, uint32_t(glyf.size()));

    Bytes head;
    Put32(head, 0x00010000);
    Put32(head, 0x00010000);
    Put32(head, 0); // checksum adjustment, set below
    Put32(head, 0x5F0F3CF5);
    Put16s(head, {0x000B, 1000});
    head.insert(head.end(), 16, 0);                // created, modified
    Put16s(head, {0, 0, 900, 700, 0, 8, 2, 1, 0}); // box, style, smallest size, direction, long loca

    Bytes hhea;
    Put32(hhea, 0x00010000);
    Put16s(hhea, {800, -200, 0, 1000, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0, kGlyphs});

    Bytes maxp;
    Put32(maxp, 0x00010000);
    Put16s(maxp, {kGlyphs, 4, 1, 7, 2, 2, 0, 0, 0, 0, 0, 0, 2, 1});

    // Left side bearings equal to each glyph's xMin.
    Bytes hmtx;
    for (int i = 0; i < kGlyphs; ++i)
        Put16s(hmtx, {i == 0 ? 500 : 800, glyphs[i].empty() ? 0 : int16_t(glyphs[i][2] << 8 | glyphs[i][3])});

    // A Macintosh Roman map (format 0) and a Windows Unicode map (format 4) for 'A' to 'C'.
    Bytes cmap;
    Put16s(cmap, {0, 2, 1, 0});
    Put32(cmap, 20);
    Put16s(cmap, {3, 1});
    Put32(cmap, 20 + 262);
    Put16s(cmap, {0, 262, 0});
    for (int c = 0; c < 256; ++c)
        cmap.push_back(c >= 'A' && c <= 'C' ? uint8_t(c - 'A' + 1) : 0);
    Put16s(cmap, {4, 32, 0, 4, 4, 1, 0});
    Put16s(cmap, {'C', 0xFFFF, 0, 'A', 0xFFFF, 1 - 'A', 1, 0, 0});

    Bytes post;
    Put32(post, 0x00030000);
    post.insert(post.end(), 28, 0);

    const std::u16string family = u"Tiny";
    Bytes name;
    Put16s(name, {0, 1, 18, 3, 1, 0x409, 1, int(family.size() * 2), 0});
    for (const char16_t c : family)
        Put16(name, c);

    // Tables in tag order.
    const std::pair<const char *, const Bytes *> tables[] = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
        {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
    constexpr int kTables = 9;
    Bytes font;
    Put32(font, 0x00010000);
    Put16s(font, {kTables, 128, 3, kTables * 16 - 128});
    size_t offset = 12 + 16 * kTables;
    size_t headOffset = 0;
    for (const auto &[tag, table] : tables) {
        font.insert(font.end(), tag, tag + 4);
        Put32(font, TableChecksum(*table));
        Put32(font, uint32_t(offset));
        Put32(font, uint32_t(table->size()));
        if (std::string_view(tag) == "head")
            headOffset = offset;
        offset += (table->size() + 3) / 4 * 4;
    }
    for (const auto &entry : tables) {
        font.insert(font.end(), entry.second->begin(), entry.second->end());
        font.resize((font.size() + 3) / 4 * 4, 0);
    }
    Write32(font, headOffset + 8, 0xB1B0AFBA - TableChecksum(font));
    return font;
}
