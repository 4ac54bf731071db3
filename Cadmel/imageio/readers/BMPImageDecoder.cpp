/*
 * Decodes Windows bitmaps and icon bitmaps held in memory into RGB or RGBA images. DecodeBMPImage
 * checks the 14-byte file header and passes on the DIB after it, rebuilt without padding when the
 * pixels do not directly follow the colour table. DecodeDIBImage reads the info header, bit-field
 * masks and palette, checks each length against the buffer, then converts rows in either order,
 * scaling colour by alpha through Mul255. Icons carry a 1-bit AND mask after the pixels.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <bit>
#include <cstdlib>

namespace {

constexpr uint32_t kCompressionRGB = 0;
constexpr uint32_t kCompressionBitFields = 3;

// One colour channel of a bit-field pixel scaled to 8 bits; 255 for an empty mask.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t missing) {
    if (mask == 0)
        return missing;
    const int shift = std::countr_zero(mask);
    const uint32_t maximum = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

} // namespace

DecodedFileImage DecodeDIBImage(const uint8_t *bytes, size_t length, bool iconMask) {
    if (length < 40)
        XThrow(kImageFileDamaged);
    const uint32_t headerSize = ReadLittleEndian32(bytes);
    const int32_t width = static_cast<int32_t>(ReadLittleEndian32(bytes + 4));
    int64_t height = static_cast<int32_t>(ReadLittleEndian32(bytes + 8));
    const uint16_t bits = ReadLittleEndian16(bytes + 14);
    const uint32_t compression = ReadLittleEndian32(bytes + 16);
    const double xPerMetre = ReadLittleEndian32(bytes + 24);
    const double yPerMetre = ReadLittleEndian32(bytes + 28);
    uint32_t paletteCount = ReadLittleEndian32(bytes + 32);
    // A negative height marks top-down rows. INT32_MIN is refused because its size would not fit
    // the image's int32 height.
    if (headerSize < 40 || headerSize > length || width <= 0 || height == 0 || height == INT32_MIN)
        XThrow(kImageFileDamaged);
    const bool topDown = height < 0;
    height = std::llabs(height);
    // An icon's height counts the colour rows and the AND mask rows together, so only half of them
    // are pixels.
    if (iconMask)
        height /= 2;
    // Only 1, 4, 8, 24 and 32 bits are read, and bit fields only at 32 bits; any other compression
    // is refused.
    if (height == 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) ||
        (compression != kCompressionRGB && !(compression == kCompressionBitFields && bits == 32)))
        XThrow(kImageFileDamaged);
    XPixelBudgetCheck(width, height, 4, kAllocationFailed);

    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    size_t at = headerSize;
    if (compression == kCompressionBitFields) {
        // Headers of 56 bytes or more carry the four masks at offset 40. A 40-byte header is
        // followed by three masks and has no alpha mask.
        if (headerSize >= 56) {
            for (int i = 0; i < 4; ++i)
                masks[i] = ReadLittleEndian32(bytes + 40 + 4 * i);
        } else {
            if (length - at < 12)
                XThrow(kImageFileDamaged);
            for (int i = 0; i < 3; ++i)
                masks[i] = ReadLittleEndian32(bytes + at + 4 * i);
            at += 12;
        }
    }
    // A palette count of zero means a full palette: 8 bits gives 256 entries and 4 bits gives 16.
    if (bits <= 8 && paletteCount == 0)
        paletteCount = 1u << bits;
    if (bits > 8)
        paletteCount = 0;
    if (paletteCount > 256 || (length - at) / 4 < paletteCount)
        XThrow(kImageFileDamaged);
    const uint8_t *palette = bytes + at;
    at += size_t{paletteCount} * 4;

    // Rows pad to 4 bytes: 3 pixels at 24 bits take (72 + 31) / 32 * 4 = 12 bytes, and their 1-bit
    // mask row takes 4.
    const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
    const int64_t maskStride = (int64_t{width} + 31) / 32 * 4;
    const int64_t needed = stride * height + (iconMask ? maskStride * height : 0);
    if (static_cast<int64_t>(length - at) < needed)
        XThrow(kImageFileDamaged);
    const uint8_t *pixels = bytes + at;
    const uint8_t *andMask = iconMask ? pixels + stride * height : nullptr;

    bool alphaChannel = bits == 32 && (masks[3] != 0 || iconMask);
    if (alphaChannel && iconMask && masks[3] == 0) {
        // Icons keep alpha in the fourth byte; all of them zero means the AND mask decides.
        masks[3] = 0xFF000000;
        bool anyAlpha = false;
        for (int64_t i = 0; i < width * height && !anyAlpha; ++i)
            anyAlpha = pixels[(i / width) * stride + (i % width) * 4 + 3] != 0;
        alphaChannel = anyAlpha;
    }
    DecodedFileImage image;
    image.width = width;
    image.height = static_cast<int32_t>(height);
    image.hasAlpha = alphaChannel || iconMask;
    if (xPerMetre > 0 && yPerMetre > 0) {
        // Pixels per metre become pixels per inch: 2835 gives about 72.
        image.resolutionX = xPerMetre * 0.0254;
        image.resolutionY = yPerMetre * 0.0254;
    }
    image.Allocate();
    const int outBytes = image.BytesPerPixel();
    for (int64_t y = 0; y < height; ++y) {
        // Output rows go top-down, so a bottom-up file's first output row is its last stored row.
        const int64_t fileRow = topDown ? y : height - 1 - y;
        const uint8_t *row = pixels + stride * fileRow;
        const uint8_t *maskRow = andMask ? andMask + maskStride * fileRow : nullptr;
        uint8_t *out = image.samples.data() + image.BytesPerRow() * y;
        for (int32_t x = 0; x < width; ++x, out += outBytes) {
            uint8_t r = 0;
            uint8_t g = 0;
            uint8_t b = 0;
            uint8_t a = 255;
            if (bits <= 8) {
                const int perByte = 8 / bits;
                // Pixels sit in the high bits first: at 4 bits, x 2 shifts by 4 and x 3 by 0.
                const int shift = (perByte - 1 - x % perByte) * bits;
                const uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
                if (index >= paletteCount)
                    XThrow(kImageFileDamaged);
                b = palette[index * 4];
                g = palette[index * 4 + 1];
                r = palette[index * 4 + 2];
            } else if (bits == 24) {
                b = row[x * 3];
                g = row[x * 3 + 1];
                r = row[x * 3 + 2];
            } else {
                const uint32_t pixel = ReadLittleEndian32(row + x * 4);
                // Channel scales each masked field to 0..255. A mask of 0x7C00 shifts by 10 with
                // maximum 31, so a field of 16 gives 16 * 255 / 31 = 131.
                r = Channel(pixel, masks[0], 0);
                g = Channel(pixel, masks[1], 0);
                b = Channel(pixel, masks[2], 0);
                if (alphaChannel)
                    a = Channel(pixel, masks[3], 255);
            }
            // A set AND mask bit makes the pixel transparent, but only when there is no alpha
            // channel.
            if (maskRow && !alphaChannel && (maskRow[x / 8] & (0x80 >> (x % 8))))
                a = 0;
            out[0] = static_cast<uint8_t>(Mul255<int>(r, a));
            out[1] = static_cast<uint8_t>(Mul255<int>(g, a));
            out[2] = static_cast<uint8_t>(Mul255<int>(b, a));
            if (image.hasAlpha)
                out[3] = a;
        }
    }
    return image;
}

DecodedFileImage DecodeBMPImage(const uint8_t *bytes, size_t length) {
    if (length < 14 + 40)
        XThrow(kImageFileDamaged);
    const uint32_t offset = ReadLittleEndian32(bytes + 10);
    const uint32_t headerSize = ReadLittleEndian32(bytes + 14);
    // The pixel offset must lie past both headers and within the file, and the header must fit
    // after the 14 file-header bytes.
    if (headerSize < 40 || offset < 14 + headerSize || offset > length || headerSize > length - 14)
        XThrow(kImageFileDamaged);
    // The pixels start at the file's offset: hand the reader a header followed by exactly that gap.
    const uint8_t *dib = bytes + 14;
    // The gap runs from the DIB start to the pixels. A 40-byte header with 256 palette entries
    // expects 40 + 1024 = 1064, which is an offset of 1078.
    const size_t gap = offset - 14;
    const uint16_t bits = ReadLittleEndian16(dib + 14);
    const uint32_t compression = ReadLittleEndian32(dib + 16);
    uint32_t paletteCount = ReadLittleEndian32(dib + 32);
    if (bits <= 8 && paletteCount == 0)
        paletteCount = bits <= 8 ? 1u << bits : 0;
    const size_t expected = headerSize + (compression == kCompressionBitFields && headerSize < 56 ? 12 : 0) +
                            (bits <= 8 ? size_t{paletteCount} * 4 : 0);
    if (gap != expected) {
        // Padding between the table and the pixels: rebuild a contiguous block.
        if (gap < expected)
            XThrow(kImageFileDamaged);
        std::vector<uint8_t> block(dib, dib + expected);
        block.insert(block.end(), bytes + offset, bytes + length);
        // The copy holds the header, masks and palette, followed by the pixels, so DecodeDIBImage
        // finds each part where it computes it.
        return DecodeDIBImage(block.data(), block.size(), false);
    }
    return DecodeDIBImage(dib, length - 14, false);
}
