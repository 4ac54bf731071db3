/*
 * Writes an RGB raster as an uncompressed 24-bit BMP. A 54-byte header comes first, then BGR rows
 * padded to four bytes and placed bottom row first by seeking to each row's slot, so the sink must
 * be able to seek.
 */
#include "imageio/writers/ImageEncoders.h"

#include "ByteOrder.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A 14-byte file header plus a 40-byte BITMAPINFOHEADER; the pixel data starts right after, at
// offset 54.
constexpr int64_t kHeaderSize = 14 + 40;

// Converts dots per inch to pixels per metre (for example, 72 dpi gives 2834.6, stored as 2835),
// clamping at the largest int32.
int32_t PixelsPerMeter(double dpi) {
    const double value = std::round(dpi / 0.0254);
    return value >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(value);
}

class BMPImageEncoder : public ImageEncoder {
public:
    bool Accepts(ImageColorModel model) const override { return model == ImageColorModel::RGB; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        // Each row holds 3 bytes a pixel, rounded up to a multiple of 4; a width of 5 gives 15
        // bytes, stored as 16.
        const int64_t stride = (int64_t{raster.width} * 3 + 3) & ~int64_t{3};
        const int64_t imageSize = stride * raster.height;
        // The file size field is 32 bits, so larger images are refused.
        if (kHeaderSize + imageSize > int64_t{0xFFFFFFFF})
            return false;

        // Every other byte starts at zero: the reserved fields, compression 0 (uncompressed), the
        // palette counts, and the resolution when there is none.
        uint8_t header[kHeaderSize] = {'B', 'M'};
        StoreLittleEndian32(header + 2, static_cast<uint32_t>(kHeaderSize + imageSize));
        StoreLittleEndian32(header + 10, static_cast<uint32_t>(kHeaderSize));
        StoreLittleEndian32(header + 14, 40);
        StoreLittleEndian32(header + 18, static_cast<uint32_t>(raster.width));
        StoreLittleEndian32(header + 22, static_cast<uint32_t>(raster.height)); // positive: bottom row first
        StoreLittleEndian16(header + 26, 1);
        StoreLittleEndian16(header + 28, 24);
        StoreLittleEndian32(header + 34, static_cast<uint32_t>(imageSize));
        if (properties.HasResolution()) {
            StoreLittleEndian32(header + 38, static_cast<uint32_t>(PixelsPerMeter(properties.dpiWidth)));
            StoreLittleEndian32(header + 42, static_cast<uint32_t>(PixelsPerMeter(properties.dpiHeight)));
        }
        if (!sink.Write(header, sizeof header))
            return false;

        // Rows are read from the top and placed bottom-up.
        std::vector<uint8_t> rgb(static_cast<size_t>(raster.width) * 3);
        // Only the first width*3 bytes are rewritten in each row, so the padding bytes after them
        // stay zero.
        std::vector<uint8_t> bgr(static_cast<size_t>(stride), 0);
        for (int32_t y = 0; y < raster.height; ++y) {
            if (!raster.ReadRow(y, false, rgb.data()))
                return false;
            for (size_t i = 0; i < rgb.size(); i += 3) {
                bgr[i] = rgb[i + 2];
                bgr[i + 1] = rgb[i + 1];
                bgr[i + 2] = rgb[i];
            }
            // Row y of the raster lands in slot height-1-y; with a height of 3, row 0 goes to slot
            // 2 at offset 54+2*stride.
            const int64_t offset = kHeaderSize + stride * (raster.height - 1 - y);
            if (sink.Seek(offset, SEEK_SET) != offset || !sink.Write(bgr.data(), bgr.size()))
                return false;
        }
        return sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeBMPImageEncoder() {
    return std::make_unique<BMPImageEncoder>();
}
