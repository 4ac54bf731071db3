// What the JPEG XR decoder program writes back to the process that started it: one fixed record, then
// the samples of the decoded map.
#pragma once

#include <cstdint>

class XPixelMap;

// The fixed record; for kMap, width x height x channels samples follow.
struct JPEGXRDecoderAnswer {
    enum Kind : int32_t { kMap = 0, kNone = 1, kCode = 2 };
    int32_t kind;
    int32_t code;
    int32_t width;
    int32_t height;
    int32_t channels;
    double xResolution;
    double yResolution;
};

// Writes the answer for `map` (null: no pixels) or, when `code` is not 0, for that thrown code; false
// when the descriptor does not take every byte.
bool WriteJPEGXRDecoderAnswer(int fd, const XPixelMap *map, int32_t code);

// Reads an answer: a new map (one reference for the caller), or null with `code` set when the decoder
// reported one. A record that is incomplete or names an impossible map gives null; sizes are checked
// against the pixel budget before any allocation (kAllocationFailed).
XPixelMap *ReadJPEGXRDecoderAnswer(int fd, int32_t &code);
