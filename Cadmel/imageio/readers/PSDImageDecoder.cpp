/*
 * Decodes PSD and large-format (version 2) files with 1-, 8- or 16-bit samples in bitmap, gray,
 * indexed, RGB or CMYK mode into 8-bit DecodedFileImage samples. A bounds-checking Reader walks
 * the header, colour map, image resources, layer section and image data in file order, and every
 * size is checked against what is left before the samples are allocated. The resource section gets
 * its own Reader, so the resolution scan stays inside it. Planes are then copied into interleaved
 * samples and premultiplied.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/readers/RunLengthUnpacking.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <cstring>

namespace {

constexpr uint16_t kResolutionInfo = 0x03ED;

enum ColorMode : uint16_t { kBitmap = 0, kGrayscale = 1, kIndexed = 2, kRGB = 3, kCMYK = 4 };

// The bytes of a file read front to back; every read past the end throws kImageFileDamaged.
class Reader {
public:
    Reader(const uint8_t *bytes, size_t length) : m_Bytes(bytes), m_Length(length) {}

    size_t Left() const { return m_Length - m_At; }
    // count is 64-bit and compared with what is left, so a huge length throws instead of wrapping
    // m_At.
    const uint8_t *Take(uint64_t count) {
        if (count > Left())
            XThrow(kImageFileDamaged);
        const uint8_t *p = m_Bytes + m_At;
        m_At += static_cast<size_t>(count);
        return p;
    }
    uint16_t Read16() { return ReadBigEndian16(Take(2)); }
    uint32_t Read32() { return ReadBigEndian32(Take(4)); }
    uint64_t Read64() {
        const uint64_t high = Read32();
        return high << 32 | Read32();
    }

private:
    const uint8_t *m_Bytes;
    size_t m_Length;
    size_t m_At = 0;
};

// Horizontal and vertical dots per inch from the resolution resource among the image resources.
void ReadResolution(const uint8_t *bytes, size_t length, DecodedFileImage &image) {
    Reader resources(bytes, length);
    // A resource needs at least 12 bytes: signature, id, name length with its pad byte, and size.
    // A block without the 8BIM signature ends the scan, while one that runs past the section
    // throws through Take.
    while (resources.Left() >= 12) {
        const uint8_t *signature = resources.Take(4);
        if (std::memcmp(signature, "8BIM", 4) != 0)
            return;
        const uint16_t id = resources.Read16();
        const uint8_t nameLength = *resources.Take(1);
        // Length byte and name together take an even count: an empty name takes one pad byte, a
        // 3-byte name none.
        resources.Take(nameLength + (nameLength % 2 == 0 ? 1u : 0u)); // name padded to even
        const uint32_t size = resources.Read32();
        const uint8_t *data = resources.Take(size);
        resources.Take(size % 2 != 0 && resources.Left() > 0 ? 1 : 0);
        if (id == kResolutionInfo && size >= 16) {
            // Both resolutions are 16.16 fixed-point, at offsets 0 and 8; 0x00480000 gives 72.
            const double x = ReadBigEndian32(data) / 65536.0;
            const double y = ReadBigEndian32(data + 8) / 65536.0;
            if (x > 0 && y > 0) {
                image.resolutionX = x;
                image.resolutionY = y;
            }
        }
    }
}

} // namespace

DecodedFileImage DecodePSDImage(const uint8_t *bytes, size_t length) {
    Reader file(bytes, length);
    // 26 bytes hold the whole fixed header, so none of the reads below can throw.
    if (length < 26 || std::memcmp(file.Take(4), "8BPS", 4) != 0)
        XThrow(kImageFileDamaged);
    const uint16_t version = file.Read16();
    file.Take(6);
    const uint16_t channels = file.Read16();
    const uint32_t height = file.Read32();
    const uint32_t width = file.Read32();
    const uint16_t depth = file.Read16();
    const uint16_t mode = file.Read16();
    const bool large = version == 2;
    // Version 2 is the large format: sides up to 300000, a 64-bit layer section length and 4-byte
    // row counts.
    const uint32_t maximumSide = large ? 300000 : 30000;
    if ((version != 1 && version != 2) || channels < 1 || channels > 56 || width == 0 || height == 0 ||
        width > maximumSide || height > maximumSide ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32))
        XThrow(kImageFileDamaged);
    // Duotone, Lab, multichannel and 32-bit files are valid but not read.
    if (mode > kCMYK || depth == 32)
        XThrow(kImageUnknownFormat);
    const int needed = mode == kRGB ? 3 : mode == kCMYK ? 4 : 1;
    // Bitmap mode must be 1-bit and no other mode may be; indexed must be 8-bit.
    if (channels < needed || (mode == kBitmap) != (depth == 1) || (mode == kIndexed && depth != 8))
        XThrow(kImageFileDamaged);

    DecodedFileImage image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.bitsPerComponent = depth;
    // Bitmap files have no alpha channel.
    image.hasAlpha = channels == needed + 1 && mode != kBitmap;
    image.model = mode == kCMYK                                        ? ImageColorModel::CMYK
                  : mode == kRGB || mode == kIndexed || image.hasAlpha ? ImageColorModel::RGB
                                                                       : ImageColorModel::Gray;
    XPixelBudgetCheck(width, height, image.BytesPerPixel(), kAllocationFailed);

    const uint32_t paletteLength = file.Read32();
    const uint8_t *palette = file.Take(paletteLength);
    // The palette is three 256-entry planes, red, green then blue, as the lookup below reads them.
    if (mode == kIndexed && paletteLength < 768)
        XThrow(kImageFileDamaged);
    const uint32_t resourcesLength = file.Read32();
    ReadResolution(file.Take(resourcesLength), resourcesLength, image);
    file.Take(large ? file.Read64() : file.Read32()); // layers and masks
    const uint16_t compression = file.Read16();
    // 0 is raw rows; 1 is PackBits with a row-length table first.
    if (compression > 1)
        XThrow(kImageFileDamaged);

    // Planes of the channels we use, one after another; with PackBits a table of every row's length first.
    const int used = needed + (image.hasAlpha ? 1 : 0);
    const uint64_t rowBytes = depth == 1 ? (uint64_t{width} + 7) / 8 : uint64_t{width} * (depth / 8);
    // The row-length table and the raw data cover every channel, used or not.
    const uint64_t rows = uint64_t{channels} * height;
    const uint64_t countSize = large ? 4 : 2;
    const uint8_t *counts = nullptr;
    if (compression == 1) {
        counts = file.Take(rows * countSize);
        // Two packed bytes give at most 128: rows too short for their width, or more packed bytes than
        // the file holds, are damage found before the samples are allocated.
        uint64_t packed = 0;
        // Only the rows of the used channels are checked; their planes come first.
        for (uint64_t i = 0; i < uint64_t(used) * height; ++i) {
            const uint32_t count = ReadUnsigned(counts + i * countSize, static_cast<int>(countSize), true);
            // E.g. a 1000-byte row needs at least 16 packed bytes, since 16 × 64 = 1024.
            if (uint64_t{count} * 64 < rowBytes)
                XThrow(kImageFileDamaged);
            packed += count;
        }
        if (packed > file.Left())
            XThrow(kImageFileDamaged);
    } else if (rowBytes * rows > file.Left()) {
        XThrow(kImageFileDamaged);
    }

    image.Allocate();
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    const int bytesPerPixel = image.BytesPerPixel();
    const size_t sampleStep = depth == 16 ? 2 : 1;
    for (int c = 0; c < used; ++c) {
        // Gray with alpha is written as RGB with alpha: the gray plane fills three samples.
        const bool grayToRGB = image.model == ImageColorModel::RGB && mode != kRGB && c == 0;
        // An extra plane goes to the last sample of the pixel, e.g. in indexed with alpha plane 1
        // goes to sample 3.
        const int target = c < needed ? c : bytesPerPixel - 1;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t *source;
            if (compression == 1) {
                const uint64_t index = uint64_t(c) * height + y;
                const uint32_t packed =
                    ReadUnsigned(counts + index * countSize, static_cast<int>(countSize), true);
                // Each row's packed length bounds its input, and it must unpack to exactly
                // rowBytes.
                UnpackRunLength(file.Take(packed), packed, row.data(), row.size(), RunLengthScheme::PackBits);
                source = row.data();
            } else {
                source = file.Take(rowBytes);
            }
            uint8_t *out = image.samples.data() + static_cast<size_t>(image.BytesPerRow()) * y;
            for (uint32_t x = 0; x < width; ++x, out += bytesPerPixel) {
                uint8_t value;
                // A set bit is black (0) and a clear bit white (255); 16-bit samples keep their
                // high byte, at x × 2.
                if (depth == 1)
                    value = (source[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;
                else
                    value = source[x * sampleStep];
                if (mode == kIndexed && c == 0) {
                    out[0] = palette[value];
                    out[1] = palette[256 + value];
                    out[2] = palette[512 + value];
                } else if (grayToRGB) {
                    out[0] = out[1] = out[2] = value;
                } else {
                    // CMYK colour planes are stored as 255 minus the file value; alpha is copied
                    // as is.
                    out[target] = mode == kCMYK && c < needed ? static_cast<uint8_t>(255 - value) : value;
                }
            }
        }
    }
    // Straight alpha from the planes is premultiplied only once all planes are in place.
    image.PremultiplyAlpha();
    return image;
}
