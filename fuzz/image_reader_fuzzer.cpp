// Fuzz target of the image readers: the bytes as one image file of any format they read.

#include "XException.h"
#include "imageio/ImageDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        for (const DecodedFileImage &image : DecodeImageFile(data, size)) {
            const size_t bytes = static_cast<size_t>(image.BytesPerRow() * image.height);
            if (image.samples.size() != bytes || bytes == 0)
                __builtin_trap();
            volatile uint8_t sink = image.samples[bytes - 1];
            (void)sink;
        }
    } catch (const XException &) {
    }
    return 0;
}
