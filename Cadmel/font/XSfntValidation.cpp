#include "font/XSfntValidation.h"

#include "ByteOrder.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

constexpr uint32_t kCollectionTag = 0x74746366; // 'ttcf'
constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kAppleTrueTypeTag = 0x74727565; // 'true'
constexpr uint32_t kCFFTag = 0x4F54544F;           // 'OTTO'

constexpr uint64_t kTableRecordSize = 16;
constexpr uint64_t kOffsetTableSize = 12;
constexpr uint64_t kHeadSize = 54;
constexpr uint64_t kIndexToLocFormat = 50;
constexpr uint64_t kMaxpSize = 6;
constexpr uint64_t kHheaSize = 36;
constexpr uint64_t kNumberOfHMetrics = 34;
constexpr uint64_t kGlyphHeaderSize = 10;
constexpr uint64_t kNameHeaderSize = 6;
constexpr uint64_t kNameRecordSize = 12;

// Composite glyph component flags.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;
constexpr uint16_t kHaveInstructions = 0x0100;

// Simple glyph point flags.
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSameOrPositive = 0x10;
constexpr uint8_t kYSameOrPositive = 0x20;

// A range of the font's bytes; reads outside it are refused by the callers' Has checks.
struct Span {
    const uint8_t *bytes = nullptr;
    uint64_t length = 0;

    bool Has(uint64_t at, uint64_t size) const { return at <= length && size <= length - at; }
    uint16_t U16(uint64_t at) const { return ReadBigEndian16(bytes + at); }
    uint32_t U32(uint64_t at) const { return ReadBigEndian32(bytes + at); }
    Span Sub(uint64_t at, uint64_t size) const { return {bytes + at, size}; }
};

// The tables of one face; an absent table is empty with a null start.
struct Tables {
    Span head, maxp, loca, glyf, hhea, hmtx, name;
};

// The face's offset table, following a collection's header to face `faceIndex`.
std::optional<uint64_t> FaceOffset(const Span &font, int32_t faceIndex) {
    if (faceIndex < 0 || !font.Has(0, 4))
        return std::nullopt;
    if (font.U32(0) != kCollectionTag)
        return faceIndex == 0 ? std::optional<uint64_t>(0) : std::nullopt;
    const uint64_t entry = 12 + 4 * static_cast<uint64_t>(faceIndex);
    if (!font.Has(8, 4) || static_cast<uint64_t>(faceIndex) >= font.U32(8) || !font.Has(entry, 4))
        return std::nullopt;
    return font.U32(entry);
}

std::optional<Tables> ReadDirectory(const Span &font, uint64_t start) {
    if (!font.Has(start, kOffsetTableSize))
        return std::nullopt;
    const uint32_t version = font.U32(start);
    if (version != kTrueTypeVersion && version != kAppleTrueTypeTag && version != kCFFTag)
        return std::nullopt;
    const uint16_t count = font.U16(start + 4);
    if (!font.Has(start + kOffsetTableSize, kTableRecordSize * count))
        return std::nullopt;
    Tables tables;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t record = start + kOffsetTableSize + kTableRecordSize * i;
        const uint64_t offset = font.U32(record + 8);
        const uint64_t length = font.U32(record + 12);
        if (!font.Has(offset, length))
            return std::nullopt;
        const std::string_view tag(reinterpret_cast<const char *>(font.bytes + record), 4);
        Span *table = tag == "head"   ? &tables.head
                      : tag == "maxp" ? &tables.maxp
                      : tag == "loca" ? &tables.loca
                      : tag == "glyf" ? &tables.glyf
                      : tag == "hhea" ? &tables.hhea
                      : tag == "hmtx" ? &tables.hmtx
                      : tag == "name" ? &tables.name
                                      : nullptr;
        if (table)
            *table = font.Sub(offset, length);
    }
    return tables;
}

// A simple glyph of `contours` contours: its end points, instructions, flags and coordinates fit.
bool SimpleGlyphFits(const Span &glyph, uint16_t contours) {
    uint64_t at = kGlyphHeaderSize;
    if (!glyph.Has(at, 2 * uint64_t{contours} + 2))
        return false;
    const uint64_t points = contours ? uint64_t{glyph.U16(at + 2 * (contours - 1u))} + 1 : 0;
    at += 2 * uint64_t{contours};
    at += 2 + uint64_t{glyph.U16(at)};
    uint64_t xBytes = 0, yBytes = 0;
    for (uint64_t point = 0; point < points;) {
        if (!glyph.Has(at, 1))
            return false;
        const uint8_t flags = glyph.bytes[at++];
        uint64_t repeat = 1;
        if (flags & kRepeat) {
            if (!glyph.Has(at, 1))
                return false;
            repeat += glyph.bytes[at++];
        }
        repeat = std::min(repeat, points - point);
        xBytes += repeat * ((flags & kXShort) ? 1 : (flags & kXSameOrPositive) ? 0 : 2);
        yBytes += repeat * ((flags & kYShort) ? 1 : (flags & kYSameOrPositive) ? 0 : 2);
        point += repeat;
    }
    return glyph.Has(at, xBytes + yBytes);
}

// A composite glyph: each component record fits and names a glyph of the font, and so do the instructions.
bool CompositeGlyphFits(const Span &glyph, uint32_t glyphCount) {
    uint64_t at = kGlyphHeaderSize;
    uint16_t flags = 0;
    do {
        if (!glyph.Has(at, 4))
            return false;
        flags = glyph.U16(at);
        if (glyph.U16(at + 2) >= glyphCount)
            return false;
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        at += (flags & kHaveTwoByTwo) ? 8 : (flags & kHaveXYScale) ? 4 : (flags & kHaveScale) ? 2 : 0;
    } while (flags & kMoreComponents);
    if (flags & kHaveInstructions) {
        if (!glyph.Has(at, 2))
            return false;
        at += 2 + uint64_t{glyph.U16(at)};
    }
    return glyph.Has(0, at);
}

bool GlyphFits(const Span &glyph, uint32_t glyphCount) {
    if (glyph.length == 0)
        return true;
    if (!glyph.Has(0, kGlyphHeaderSize))
        return false;
    const auto contours = static_cast<int16_t>(glyph.U16(0));
    return contours >= 0 ? SimpleGlyphFits(glyph, static_cast<uint16_t>(contours))
                         : CompositeGlyphFits(glyph, glyphCount);
}

// `loca` rises inside `glyf` and every glyph between two of its offsets fits there.
bool GlyphOutlinesFit(const Tables &tables, uint32_t glyphCount) {
    if (!tables.head.Has(0, kHeadSize))
        return false;
    const uint16_t format = tables.head.U16(kIndexToLocFormat);
    if (format > 1)
        return false;
    const uint64_t entrySize = format ? 4 : 2;
    if (!tables.loca.Has(0, entrySize * (uint64_t{glyphCount} + 1)))
        return false;
    const auto offset = [&](uint64_t i) {
        return format ? uint64_t{tables.loca.U32(4 * i)} : 2 * uint64_t{tables.loca.U16(2 * i)};
    };
    uint64_t begin = offset(0);
    for (uint64_t i = 0; i < glyphCount; ++i) {
        const uint64_t end = offset(i + 1);
        if (end < begin || !tables.glyf.Has(begin, end - begin) ||
            !GlyphFits(tables.glyf.Sub(begin, end - begin), glyphCount))
            return false;
        begin = end;
    }
    return true;
}

// `hmtx` holds the long metrics `hhea` counts and a side bearing for every further glyph.
bool MetricsFit(const Tables &tables, uint32_t glyphCount) {
    if (!tables.hhea.bytes)
        return !tables.hmtx.bytes;
    if (!tables.hhea.Has(0, kHheaSize))
        return false;
    const uint64_t longMetrics = tables.hhea.U16(kNumberOfHMetrics);
    if (!tables.hmtx.bytes)
        return true;
    if (longMetrics == 0)
        return false;
    const uint64_t bearings = glyphCount > longMetrics ? glyphCount - longMetrics : 0;
    return tables.hmtx.Has(0, 4 * longMetrics + 2 * bearings);
}

// Every record of `name` and the string it points to lie inside the table.
bool NamesFit(const Span &name) {
    if (!name.bytes)
        return true;
    if (!name.Has(0, kNameHeaderSize))
        return false;
    const uint64_t count = name.U16(2);
    const uint64_t strings = name.U16(4);
    if (!name.Has(kNameHeaderSize, kNameRecordSize * count))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t record = kNameHeaderSize + kNameRecordSize * i;
        if (!name.Has(strings + name.U16(record + 10), name.U16(record + 8)))
            return false;
    }
    return true;
}

} // namespace

bool XValidateSfnt(const std::uint8_t *bytes, std::size_t length, std::int32_t faceIndex) {
    if (!bytes)
        return false;
    const Span font{bytes, length};
    const std::optional<uint64_t> start = FaceOffset(font, faceIndex);
    if (!start)
        return false;
    const std::optional<Tables> tables = ReadDirectory(font, *start);
    if (!tables)
        return false;
    uint32_t glyphCount = 0;
    if (tables->maxp.bytes) {
        if (!tables->maxp.Has(0, kMaxpSize))
            return false;
        glyphCount = tables->maxp.U16(4);
    }
    const bool hasLoca = tables->loca.bytes != nullptr;
    const bool hasGlyf = tables->glyf.bytes != nullptr;
    if (hasLoca != hasGlyf)
        return false;
    if (hasGlyf && !GlyphOutlinesFit(*tables, glyphCount))
        return false;
    return MetricsFit(*tables, glyphCount) && NamesFit(tables->name);
}
