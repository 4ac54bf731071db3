/*
 * Builds a 26-byte big-endian TIFF block: an 8-byte header, one directory with one Orientation
 * entry, and a zero next-directory offset.
 */
#include "imageio/writers/ExifOrientation.h"

#include "ByteOrder.h"

std::vector<uint8_t> MakeExifOrientation(int32_t orientation) {
    std::vector<uint8_t> exif(26, 0);
    uint8_t *p = exif.data();
    p = StoreByte(StoreByte(p, 'M'), 'M');
    p = StoreBigEndian16(p, 42);
    p = StoreBigEndian32(p, 8);
    p = StoreBigEndian16(p, 1);
    p = StoreBigEndian16(p, 274);
    p = StoreBigEndian16(p, 3); // SHORT
    p = StoreBigEndian32(p, 1);
    p = StoreBigEndian16(p, static_cast<uint16_t>(orientation));
    // Skips the two unused bytes of the SHORT value's 4-byte field.
    StoreBigEndian32(p + 2, 0); // no further directory
    return exif;
}
