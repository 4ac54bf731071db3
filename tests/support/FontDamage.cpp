#include "FontDamage.h"

#include "ByteOrder.h"

#include <stdexcept>

std::optional<SfntTableRecord> FindSfntTable(const std::vector<uint8_t> &font, std::string_view tag) {
    if (font.size() < 12)
        return std::nullopt;
    const uint16_t count = ReadBigEndian16(font.data() + 4);
    for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const uint8_t *record = font.data() + 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char *>(record), 4) == tag)
            return SfntTableRecord{12 + 16 * i, ReadBigEndian32(record + 8), ReadBigEndian32(record + 12)};
    }
    return std::nullopt;
}

std::vector<uint8_t> DuplicateGlyphChunk(std::vector<uint8_t> font, uint32_t at, uint32_t size) {
    const std::optional<SfntTableRecord> glyf = FindSfntTable(font, "glyf");
    if (!glyf || uint64_t{at} + size > glyf->length)
        throw std::invalid_argument("no such glyph data");
    const auto start = font.begin() + glyf->offset + at;
    const std::vector<uint8_t> chunk(start, start + size);
    font.insert(start, chunk.begin(), chunk.end());
    const uint16_t count = ReadBigEndian16(font.data() + 4);
    for (size_t i = 0; i < count; ++i) {
        uint8_t *record = font.data() + 12 + 16 * i;
        const uint32_t offset = ReadBigEndian32(record + 8);
        if (offset > glyf->offset)
            StoreBigEndian32(record + 8, offset + size);
    }
    StoreBigEndian32(font.data() + glyf->record + 12, glyf->length + size);
    return font;
}

std::vector<uint8_t> PointNamesPastTable(std::vector<uint8_t> font, uint16_t nameId) {
    const std::optional<SfntTableRecord> name = FindSfntTable(font, "name");
    if (!name || name->length < 6 || name->length > 0xFFFF)
        throw std::invalid_argument("no name table to damage");
    uint8_t *table = font.data() + name->offset;
    const uint16_t strings = ReadBigEndian16(table + 4);
    if (strings > name->length)
        throw std::invalid_argument("no name table to damage");
    const uint16_t count = ReadBigEndian16(table + 2);
    for (size_t i = 0; i < count; ++i) {
        uint8_t *record = table + 6 + 12 * i;
        if (ReadBigEndian16(record + 6) == nameId)
            StoreBigEndian16(record + 10, static_cast<uint16_t>(name->length - strings));
    }
    return font;
}
