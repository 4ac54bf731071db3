/*
 * Tells a file's kind from its first bytes. Fixed signatures are compared in turn, and the first
 * match wins. TGA, which has none, is accepted only when its header holds a combination the
 * readers support.
 */
#include "imageio/ImageFileKind.h"

#include <cstring>

namespace {

// A TGA header of a kind we read: no or a 16-, 24- or 32-bit colour map for mapped images only, a
// mapped, true-colour or gray image type (raw or run-length), a usual depth and a size.
bool LooksLikeTGA(const uint8_t *bytes, size_t length) {
    if (length < 18)
        return false;
    // Offsets follow the TGA header: 1 colour map type, 2 image type, 7 map entry depth, 12 to 15
    // the little-endian width and height, 16 pixel depth, 17 descriptor.
    const uint8_t mapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint8_t mapDepth = bytes[7];
    const uint8_t depth = bytes[16];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool trueColor = imageType == 2 || imageType == 10;
    const bool gray = imageType == 3 || imageType == 11;
    if (!mapped && !trueColor && !gray)
        return false;
    // A mapped image needs a colour map and 8-bit indices, gray is 8 or 16 bits, and a map type
    // above 1 is refused.
    if (mapType > 1 || (mapped && (mapType != 1 || depth != 8)) || (gray && depth != 8 && depth != 16))
        return false;
    if (mapType == 1 && mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)
        return false;
    if (trueColor && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return false;
    // Example: bytes 0x80, 0x02 at 12 and 13 give a width of 640.
    const uint16_t width = static_cast<uint16_t>(bytes[12] | bytes[13] << 8);
    const uint16_t height = static_cast<uint16_t>(bytes[14] | bytes[15] << 8);
    // The top two descriptor bits must be clear, and a zero width or height is refused.
    return width > 0 && height > 0 && (bytes[17] & 0xC0) == 0;
}

} // namespace

ImageFileKind DetectImageFileKind(const uint8_t *bytes, size_t length) {
    const auto startsWith = [&](const char *signature, size_t size) {
        // The length is checked first so a short file is never read past its end.
        return length >= size && std::memcmp(bytes, signature, size) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return ImageFileKind::JPEG;
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return ImageFileKind::PNG;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) || startsWith("MM\0+", 4))
        return ImageFileKind::TIFF;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return ImageFileKind::GIF;
    if (startsWith("BM", 2))
        return ImageFileKind::BMP;
    if (startsWith("\0\0\1\0", 4))
        return ImageFileKind::ICO;
    if (startsWith("\0\0\0\x0CjP  \r\n\x87\n", 12) || startsWith("\xFF\x4F\xFF\x51", 4))
        return ImageFileKind::JPEG2000;
    // The second memcmp reads bytes 8 to 11, which the length check guards.
    if (length >= 12 && startsWith("RIFF", 4) && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return ImageFileKind::WebP;
    if (startsWith("II\xBC", 3))
        return ImageFileKind::JPEGXR;
    if (startsWith("8BPS", 4))
        return ImageFileKind::PSD;
    if (startsWith("\x76\x2F\x31\x01", 4))
        return ImageFileKind::OpenEXR;
    if (startsWith("icns", 4))
        return ImageFileKind::ICNS;
    if (startsWith("\x01\xDA", 2))
        return ImageFileKind::SGI;
    // Tried last because an ordinary header check is easily matched by chance; every signature
    // above takes precedence.
    if (LooksLikeTGA(bytes, length))
        return ImageFileKind::TGA;
    return ImageFileKind::Unknown;
}
