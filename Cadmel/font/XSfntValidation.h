// Bounds checks on the tables of a TrueType or OpenType font, made before its bytes are handed to a PDF
// writer that subsets them: FreeType opens fonts whose glyph data a subsetter would read past.
#pragma once

#include <cstddef>
#include <cstdint>

// True when face `faceIndex` of the font (or collection) in `bytes` has a table directory whose tables lie
// inside the file; when it has glyph outlines, `loca` rises monotonically inside `glyf`, each glyph's
// contours, instructions and components fit in its own range and name existing glyphs; `hmtx` holds the
// metrics `hhea` and `maxp` promise; and every record of `name` points to a string inside that table.
bool XValidateSfnt(const std::uint8_t *bytes, std::size_t length, std::int32_t faceIndex);
