// Fuzz target of the TIFF loader over libtiff: the bytes as one TIFF file.

#include "CheckPixelMap.h"
#include "image/DecodeTIFFToPixelMap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CheckPixelMap(DecodeTIFFToPixelMap(data, int64_t(size)));
    return 0;
}
