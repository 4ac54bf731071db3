// Small PNG files made in memory for fixtures: one flat grey, or a colour per pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Appends `v` as four big-endian bytes.
void PutBigEndian(std::string &out, uint32_t v);
// Appends one PNG chunk: length, type, data and its CRC-32.
void PutChunk(std::string &out, const char *type, const std::string &data);

// The red, green and blue of the pixel at (x, y), as 0xRRGGBB.
using PixelColor = std::function<uint32_t(uint32_t x, uint32_t y)>;

// An 8-bit RGB PNG of `width` x `height` pixels coloured by `color`, at `pixelsPerMetre` (0: no pHYs chunk).
std::string MakeColorPNG(uint32_t width, uint32_t height, const PixelColor &color,
                         uint32_t pixelsPerMetre = 0);

// The same in one grey (0x80).
std::string MakePNG(uint32_t width, uint32_t height, uint32_t pixelsPerMetre = 0);
