// Damages TrueType fonts for tests of broken input: the table directory looked up by tag, glyph data
// shifted against `loca` the way a corrupted copy of a font file is, and names pointing out of `name`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// One record of a font's table directory.
struct SfntTableRecord {
    size_t record; // offset of the record in the file
    uint32_t offset;
    uint32_t length;
};

// The record of the table with that tag in a single font (not a collection); none when it is absent.
std::optional<SfntTableRecord> FindSfntTable(const std::vector<uint8_t> &font, std::string_view tag);

// The font with a copy of `size` bytes of its `glyf` table, from `at` on, inserted at `at`: `glyf` grows
// and the tables after it move, so the directory stays sound, but `loca` points into the wrong glyphs.
std::vector<uint8_t> DuplicateGlyphChunk(std::vector<uint8_t> font, uint32_t at, uint32_t size = 4096);

// The font with the string of every `name` record of name id `nameId` moved to the end of the table, so
// that it runs past it.
std::vector<uint8_t> PointNamesPastTable(std::vector<uint8_t> font, uint16_t nameId);
