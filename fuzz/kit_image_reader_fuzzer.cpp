// Fuzz target of the kit's image reading: the bytes as a source image file, its kind told by its signature;
// WebP through the kit's WebP decoder and the uncompressed TIFF it makes, every other kind but JPEG XR (a
// child process of its own) through the image readers; each image then made upright as the converter does.

#include "XException.h"
#include "imageio/ImageDecoder.h"
#include "imaging/UprightImage.h"
#include "webp/WebPConversion.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

void Check(const DecodedFileImage &image) {
    const auto bytes = static_cast<size_t>(image.BytesPerRow() * image.height);
    if (image.width <= 0 || image.height <= 0 || image.samples.size() != bytes)
        __builtin_trap();
    volatile uint8_t sink = image.samples[bytes - 1];
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const ImageFileKind kind = DetectImageFileKind(data, size);
    if (kind == ImageFileKind::JPEGXR)
        return 0;
    std::vector<uint8_t> tiff;
    if (kind == ImageFileKind::WebP) {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            return 0;
        if (DecodeWebPToBuffer(data, size, config) == 0)
            tiff = MakeUncompressedTIFF(config.output);
        WebPFreeDecBuffer(&config.output);
        if (tiff.empty())
            return 0;
        data = tiff.data();
        size = tiff.size();
    }
    try {
        for (DecodedFileImage &image : DecodeImageFile(data, size)) {
            Check(image);
            const DecodedFileImage upright = UprightImage(std::move(image));
            Check(upright);
        }
    } catch (const XException &) {
    }
    return 0;
}
