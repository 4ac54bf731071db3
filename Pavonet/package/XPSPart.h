// One package part read into memory: its name as requested and its bytes, followed by a 0 byte so
// that XML parts can be parsed in place as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct XPSPart {
    std::string name;
    int64_t length = 0;
    uint64_t reserved = 0;
    // length + 1 bytes, the last one 0; null in an empty record.
    std::unique_ptr<uint8_t[]> data;
};
