// One record of a package's ZIP central directory: an entry's name, where its data starts and its sizes.
#pragma once

#include <cstdint>
#include <string>

// Sizes and offset lie between 0 and 2^31 - 1.
struct XPSZipEntry {
    std::string name; // exactly as stored
    int64_t localHeaderOffset = 0;
    int64_t compressedSize = 0;
    int64_t uncompressedSize = 0;
    uint32_t crc = 0;
};
