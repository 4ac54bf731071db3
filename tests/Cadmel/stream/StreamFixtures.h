// Fixtures for the stream tests: a patterned byte sequence.
#pragma once

#include <cstdint>
#include <vector>

// Byte i of a test source; 251 is prime, so window boundaries never line up with the pattern.
inline uint8_t PatternByte(int64_t i) {
    return static_cast<uint8_t>(i % 251);
}

inline std::vector<uint8_t> PatternBytes(int64_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] = PatternByte(i);
    return bytes;
}
