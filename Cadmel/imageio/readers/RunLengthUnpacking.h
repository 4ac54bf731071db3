// Byte-oriented run-length data of the image file formats: a length byte below 128 copies the next L + 1
// bytes; the others repeat the next byte, as many times as the scheme says.
#pragma once

#include <cstddef>
#include <cstdint>

enum class RunLengthScheme {
    PackBits,  // 129 to 255 repeat 257 - L times, 128 does nothing
    AppleIcon, // 128 to 255 repeat L - 125 times
};

// Fills exactly `outLength` bytes from `in`; bytes after them are ignored. Throws kImageFileDamaged when the
// input ends first or a run goes past the output.
void UnpackRunLength(const uint8_t *in, size_t inLength, uint8_t *out, size_t outLength,
                     RunLengthScheme scheme);
