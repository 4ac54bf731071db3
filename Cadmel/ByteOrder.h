// Byte order of the numbers in file formats: 16-, 32- and 64-bit numbers read from bytes and stored into
// bytes in big- or little-endian order, and byte swaps.
#pragma once

#include <cstdint>

constexpr uint16_t ReadBigEndian16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

constexpr uint32_t ReadBigEndian32(const uint8_t *p) {
    return uint32_t{ReadBigEndian16(p)} << 16 | ReadBigEndian16(p + 2);
}

constexpr uint16_t ReadLittleEndian16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t ReadLittleEndian32(const uint8_t *p) {
    return ReadLittleEndian16(p) | uint32_t{ReadLittleEndian16(p + 2)} << 16;
}

constexpr uint64_t ReadLittleEndian64(const uint8_t *p) {
    return ReadLittleEndian32(p) | uint64_t{ReadLittleEndian32(p + 4)} << 32;
}

// The `size` bytes (1 to 4) at `p` as one number, most significant byte first when `bigEndian`.
constexpr uint32_t ReadUnsigned(const uint8_t *p, int size, bool bigEndian) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | p[bigEndian ? i : size - 1 - i];
    return value;
}

// Store at `p` and return the position after the stored bytes.
constexpr uint8_t *StoreByte(uint8_t *p, uint8_t value) {
    *p = value;
    return p + 1;
}

constexpr uint8_t *StoreBigEndian16(uint8_t *p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
    return p + 2;
}

constexpr uint8_t *StoreBigEndian32(uint8_t *p, uint32_t value) {
    return StoreBigEndian16(StoreBigEndian16(p, static_cast<uint16_t>(value >> 16)),
                            static_cast<uint16_t>(value));
}

constexpr uint8_t *StoreLittleEndian16(uint8_t *p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    return p + 2;
}

constexpr uint8_t *StoreLittleEndian32(uint8_t *p, uint32_t value) {
    return StoreLittleEndian16(StoreLittleEndian16(p, static_cast<uint16_t>(value)),
                               static_cast<uint16_t>(value >> 16));
}

// The 16-bit value with its bytes swapped, sign-extended.
constexpr int32_t SwapBytes16(uint16_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value >> 8 | value << 8));
}

constexpr uint32_t SwapBytes32(uint32_t value) {
    return value >> 24 | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | value << 24;
}
