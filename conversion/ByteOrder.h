// Byte swapping and big-endian stores for the kit's hand-written file headers.
#pragma once

#include <cstdint>

// The 16-bit value with its bytes swapped, sign-extended.
int32_t SwapBytes16(uint16_t value);
uint32_t SwapBytes32(uint32_t value);
// Store at `p` and return the position after the stored bytes.
uint8_t *StoreByte(uint8_t *p, uint8_t value);
uint8_t *StoreBigEndian16(uint8_t *p, uint16_t value);
uint8_t *StoreBigEndian32(uint8_t *p, uint32_t value);
