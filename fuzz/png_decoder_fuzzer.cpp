// Fuzz target of our PNG decoder: the bytes as one PNG file.

#include "CheckPixelMap.h"
#include "XException.h"
#include "image/XPNGDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        XPNGDecoder decoder;
        CheckPixelMap(decoder.DecodeToPixelMap(data, int64_t(size)));
    } catch (const XException &) {
    }
    return 0;
}
