/*
 * Decodes SGI image files with 1- or 2-byte samples, verbatim or run-length, into 8-bit gray or
 * RGB samples with optional alpha. The 512-byte header is checked, and the data size is tested
 * against the row count before allocating. Each of up to four channels is then read plane by
 * plane, bottom row first, either straight from the file or through ExpandRow into one reused row
 * buffer; 16-bit samples keep their high byte. Alpha is premultiplied last.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>

namespace {

constexpr size_t kHeaderSize = 512;
constexpr uint16_t kMagic = 474;
constexpr uint8_t kVerbatim = 0;
constexpr uint8_t kRunLength = 1;
constexpr size_t kColormapOffset = 104;
// Packet units of run-length rows: the low seven bits count, the high bit says the values follow one by one
// instead of one value repeated; a count of zero ends the row.
constexpr uint32_t kLiteralPacket = 0x80;

// One run-length row of `bytesPerSample`-byte units expanded into `width` 8-bit samples (high bytes).
void ExpandRow(const uint8_t *data, size_t length, size_t bytesPerSample, uint8_t *row, size_t width) {
    size_t at = 0;
    const auto nextUnit = [&] {
        if (length - at < bytesPerSample)
            XThrow(kImageFileDamaged);
        // Two-byte units are big-endian, so in a 16-bit file the packet header spans two bytes as
        // well.
        const uint32_t unit = bytesPerSample == 1 ? data[at] : ReadBigEndian16(data + at);
        at += bytesPerSample;
        return unit;
    };
    // The high byte of a unit is the 8-bit sample: 0x12AB gives 0x12.
    const auto nextSample = [&] { return static_cast<uint8_t>(nextUnit() >> (8 * (bytesPerSample - 1))); };
    size_t out = 0;
    while (out < width) {
        const uint32_t unit = nextUnit();
        const size_t count = unit & 0x7F;
        // A zero count before the row is full, or a packet longer than the rest of the row, is
        // damage; once width samples are made, any units left are not read.
        if (count == 0 || width - out < count)
            XThrow(kImageFileDamaged);
        if (unit & kLiteralPacket) {
            for (size_t i = 0; i < count; ++i)
                row[out++] = nextSample();
        } else {
            std::fill_n(row + out, count, nextSample());
            out += count;
        }
    }
}

} // namespace

DecodedFileImage DecodeSGIImage(const uint8_t *bytes, size_t length) {
    if (length < kHeaderSize || ReadBigEndian16(bytes) != kMagic)
        XThrow(kImageFileDamaged);
    const uint8_t storage = bytes[2];
    const size_t bytesPerSample = bytes[3];
    const uint16_t dimension = ReadBigEndian16(bytes + 4);
    const int32_t width = ReadBigEndian16(bytes + 6);
    // Dimension 1 is a single row, 2 a single gray plane, and only 3 reads a channel count.
    const int32_t height = dimension == 1 ? 1 : ReadBigEndian16(bytes + 8);
    const size_t channels = dimension == 3 ? ReadBigEndian16(bytes + 10) : 1;
    if ((storage != kVerbatim && storage != kRunLength) || (bytesPerSample != 1 && bytesPerSample != 2) ||
        dimension < 1 || dimension > 3 || width == 0 || height == 0 || channels == 0 ||
        ReadBigEndian32(bytes + kColormapOffset) != 0)
        XThrow(kImageFileDamaged);
    XPixelBudgetCheck(width, height, 4, kAllocationFailed);

    // Channels past the fourth are not read, but the file must hold them.
    const size_t rowSize = static_cast<size_t>(width) * bytesPerSample;
    const size_t rows = static_cast<size_t>(height) * channels;
    const size_t data = length - kHeaderSize;
    // Run-length files need a 4-byte start and a 4-byte length for each row, 8 bytes per row;
    // dividing instead of multiplying keeps the test from overflowing.
    if (storage == kVerbatim ? data / rowSize < rows : data / 8 < rows)
        XThrow(kImageFileDamaged);

    DecodedFileImage image;
    image.width = width;
    image.height = height;
    const size_t used = std::min<size_t>(channels, 4);
    image.model = used == 1 ? ImageColorModel::Gray : ImageColorModel::RGB;
    image.hasAlpha = used == 2 || used == 4;
    image.bitsPerComponent = static_cast<int32_t>(bytesPerSample * 8);
    image.Allocate();
    const size_t outBytes = static_cast<size_t>(image.BytesPerPixel());
    std::vector<uint8_t> expanded(static_cast<size_t>(width));
    for (size_t channel = 0; channel < used; ++channel) {
        // Gray with alpha: the gray goes to all three colours.
        const size_t first = used == 2 && channel == 1 ? 3 : channel;
        const size_t last = used == 2 && channel == 0 ? 2 : first;
        for (int32_t y = 0; y < height; ++y) {
            // Rows are stored from the bottom up.
            const size_t index = channel * static_cast<size_t>(height) + static_cast<size_t>(height - 1 - y);
            const uint8_t *row = expanded.data();
            size_t step = 1;
            if (storage == kVerbatim) {
                // Verbatim data is channel planes one after another, each of height rows of
                // rowSize bytes; step skips the low byte of 2-byte samples.
                row = bytes + kHeaderSize + index * rowSize;
                step = bytesPerSample;
            } else {
                const uint32_t start = ReadBigEndian32(bytes + kHeaderSize + 4 * index);
                const uint32_t size = ReadBigEndian32(bytes + kHeaderSize + 4 * (rows + index));
                // Table offsets count from the start of the file, and the whole packed row must
                // lie within it.
                if (start > length || size > length - start)
                    XThrow(kImageFileDamaged);
                ExpandRow(bytes + start, size, bytesPerSample, expanded.data(), expanded.size());
            }
            uint8_t *out = image.samples.data() + static_cast<size_t>(image.BytesPerRow() * y);
            for (int32_t x = 0; x < width; ++x, row += step, out += outBytes)
                for (size_t c = first; c <= last; ++c)
                    out[c] = *row;
        }
    }
    image.PremultiplyAlpha();
    return image;
}
