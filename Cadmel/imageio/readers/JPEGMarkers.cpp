/*
 * Walks the segments after the two-byte start of image: each is 0xFF, a code, and a big-endian
 * length that counts itself.
 */
#include "imageio/readers/JPEGMarkers.h"

#include "ByteOrder.h"

void ForEachJPEGMarker(const uint8_t *bytes, size_t length,
                       const std::function<bool(uint8_t marker, const uint8_t *data, size_t size)> &visit) {
    size_t at = 2;
    while (at + 4 <= length && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9)
            return;
        const size_t size = ReadBigEndian16(bytes + at + 2);
        // A length below two or one running past the data ends the walk quietly.
        if (size < 2 || size > length - at - 2)
            return;
        if (!visit(marker, bytes + at + 4, size - 2))
            return;
        at += 2 + size;
    }
}
