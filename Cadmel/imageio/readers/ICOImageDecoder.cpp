/*
 * Decodes every entry of a Windows icon file in directory order. The six-byte header must hold 0,
 * then 1, then a nonzero count of 16-byte directory entries, each giving a data size at byte 8 and
 * an offset at byte 12. A PNG payload is checked against the budget before it is decoded; any
 * other payload is read as a bitmap with an AND mask. Each image's bytes are added to the budget
 * before it is handed on.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/ImageFileBudget.h"
#include "imageio/ImageFileKind.h"

#include <utility>

void DecodeICOImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out) {
    if (length < 6 || ReadLittleEndian16(bytes) != 0 || ReadLittleEndian16(bytes + 2) != 1)
        XThrow(kImageFileDamaged);
    const size_t count = ReadLittleEndian16(bytes + 4);
    // Dividing the room after the header avoids overflow: 38 bytes hold two entries, so a count of
    // 3 throws.
    if (count == 0 || (length - 6) / 16 < count)
        XThrow(kImageFileDamaged);
    for (size_t i = 0; i < count && out.Wants(); ++i) {
        const uint8_t *entry = bytes + 6 + 16 * i;
        const uint32_t size = ReadLittleEndian32(entry + 8);
        const uint32_t offset = ReadLittleEndian32(entry + 12);
        // Testing the offset first keeps `length - offset` from wrapping.
        if (offset > length || size > length - offset || size < 8)
            XThrow(kImageFileDamaged);
        const uint8_t *data = bytes + offset;
        DecodedFileImage image;
        if (DetectImageFileKind(data, size) == ImageFileKind::PNG) {
            // Checked before decoding against what the PNG header asks for.
            out.Budget().CheckRoom(PNGDecodedBytes(data, size));
            image = DecodePNGImage(data, size);
        } else {
            image = DecodeDIBImage(data, size, true);
        }
        out.Budget().Add(static_cast<int64_t>(image.samples.size()));
        out.Hand(std::move(image), i + 1 < count);
    }
}
