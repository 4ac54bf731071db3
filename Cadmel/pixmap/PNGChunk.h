// Writer of one PNG chunk: length, type, data and CRC-32.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the chunk of four-byte `type` holding `length` bytes of `data` to `file`, the length and the CRC-32
// of type and data as 32-bit big-endian numbers. Returns whether every byte was written; a length beyond
// what a chunk can hold (2^31 - 1) writes nothing and gives false.
bool WritePNGChunk(const char *type, const unsigned char *data, size_t length, std::FILE *file);
