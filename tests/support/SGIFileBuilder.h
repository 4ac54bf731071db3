// SGI image files put together in tests: verbatim or run-length coded, 8- or 16-bit samples, any number of
// channels, and the header fields a reader checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SGIParts {
    uint8_t storage = 0; // 0 verbatim, 1 run-length
    uint8_t bytesPerSample = 1;
    uint16_t dimension = 3;
    uint16_t width = 2;
    uint16_t height = 2;
    uint16_t channels = 3;
    // One plane a channel, each from the top row down (the file stores them bottom-up), zeros where short;
    // one-byte files keep the low byte of each value.
    std::vector<uint16_t> samples = {};
    uint32_t colormap = 0;
};

std::vector<uint8_t> SGIFile(const SGIParts &parts);
