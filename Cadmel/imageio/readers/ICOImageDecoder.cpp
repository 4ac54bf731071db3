#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/ImageFileBudget.h"
#include "imageio/ImageFileKind.h"

std::vector<DecodedFileImage> DecodeICOImages(const uint8_t *bytes, size_t length,
                                              const ImageDecodeLimits &limits) {
    if (length < 6 || ReadLittleEndian16(bytes) != 0 || ReadLittleEndian16(bytes + 2) != 1)
        XThrow(kImageFileDamaged);
    const size_t count = ReadLittleEndian16(bytes + 4);
    if (count == 0 || (length - 6) / 16 < count)
        XThrow(kImageFileDamaged);
    std::vector<DecodedFileImage> images;
    // All entries together stay within the budget of one raster.
    ImageFileBudget budget(limits.maxBytes);
    for (size_t i = 0; i < count && images.size() < limits.maxImages; ++i) {
        const uint8_t *entry = bytes + 6 + 16 * i;
        const uint32_t size = ReadLittleEndian32(entry + 8);
        const uint32_t offset = ReadLittleEndian32(entry + 12);
        if (offset > length || size > length - offset || size < 8)
            XThrow(kImageFileDamaged);
        const uint8_t *data = bytes + offset;
        if (DetectImageFileKind(data, size) == ImageFileKind::PNG) {
            // Checked before decoding against what the PNG header asks for.
            budget.CheckRoom(PNGDecodedBytes(data, size));
            images.push_back(DecodePNGImage(data, size));
        } else {
            images.push_back(DecodeDIBImage(data, size, true));
        }
        budget.Add(static_cast<int64_t>(images.back().samples.size()));
    }
    return images;
}
