// Fuzz target of the JPEG loader over libjpeg: the bytes as one JPEG file.

#include "CheckPixelMap.h"
#include "XException.h"
#include "image/DecodeJPEGToPixelMap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        CheckPixelMap(DecodeJPEGToPixelMap(data, int64_t(size)));
    } catch (const XException &) {
    }
    return 0;
}
