// TGA files put together in tests from their parts: header fields, image ID, colour map, pixel data and an
// optional TGA 2.0 extension area, with a run-length coder for the pixel data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TGAParts {
    uint8_t imageType = 2;
    uint8_t depth = 24;
    // Attribute bits, right-to-left (0x10) and top-to-bottom (0x20) origin.
    uint8_t descriptor = 0;
    uint16_t width = 2;
    uint16_t height = 2;
    std::vector<uint8_t> id = {};
    // Colour map entries of `mapDepth` bits, the first one at index `mapFirst`; none when empty.
    std::vector<uint8_t> map = {};
    uint8_t mapDepth = 0;
    uint16_t mapFirst = 0;
    // Pixel data as stored: raw values or run-length packets.
    std::vector<uint8_t> data = {};
    // With 0 or more, an extension area with this attributes type and a 2:1 pixel aspect ratio, and the
    // footer that points to it.
    int attributesType = -1;
};

std::vector<uint8_t> TGAFile(const TGAParts &parts);

// Values of `size` bytes as run-length packets: runs where values repeat, raw packets elsewhere, each of at
// most 128 values and running on across rows.
std::vector<uint8_t> TGARunLengthPackets(const std::vector<uint8_t> &values, size_t size);
