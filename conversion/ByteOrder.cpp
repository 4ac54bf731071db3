#include "ByteOrder.h"

int32_t SwapBytes16(uint16_t value) {
    const auto swapped = static_cast<uint16_t>((value >> 8) | (value << 8));
    return static_cast<int16_t>(swapped);
}

uint32_t SwapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint8_t *StoreByte(uint8_t *p, uint8_t value) {
    *p = value;
    return p + 1;
}

uint8_t *StoreBigEndian16(uint8_t *p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
    return p + 2;
}

uint8_t *StoreBigEndian32(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
    return p + 4;
}
