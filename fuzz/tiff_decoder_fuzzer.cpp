// Fuzz target of the TIFF loader over libtiff: the bytes as one TIFF file.

#include "CheckPixelMap.h"
#include "XException.h"
#include "image/DecodeTIFFToPixelMap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        CheckPixelMap(DecodeTIFFToPixelMap(data, int64_t(size)));
    } catch (const XException &) {
    }
    return 0;
}
