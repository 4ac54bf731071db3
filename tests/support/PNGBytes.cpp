#include "PNGBytes.h"

#include <zlib.h>

void PutBigEndian(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
}

void PutChunk(std::string &out, const char *type, const std::string &data) {
    PutBigEndian(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
}

std::string MakeColorPNG(uint32_t width, uint32_t height, const PixelColor &color, uint32_t pixelsPerMetre) {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PutChunk(png, "IHDR", header);
    if (pixelsPerMetre) {
        std::string phys;
        PutBigEndian(phys, pixelsPerMetre);
        PutBigEndian(phys, pixelsPerMetre);
        phys += '\x01';
        PutChunk(png, "pHYs", phys);
    }
    std::string raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t rgb = color(x, y);
            raw += char(rgb >> 16);
            raw += char(rgb >> 8);
            raw += char(rgb);
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef *>(compressed.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
             uLong(raw.size()));
    compressed.resize(size);
    PutChunk(png, "IDAT", compressed);
    PutChunk(png, "IEND", "");
    return png;
}

std::string MakePNG(uint32_t width, uint32_t height, uint32_t pixelsPerMetre) {
    return MakeColorPNG(
        width, height, [](uint32_t, uint32_t) { return 0x808080u; }, pixelsPerMetre);
}
