/*
 * Writes a raster as an uncompressed PSD with 8-bit channels stored as whole planes. Header builds
 * the file header, an empty colour mode section, an optional resolution resource, an empty layer
 * section and the compression code. Write then reads each row once and seeks to scatter its
 * channels into their planes, so the sink must support seeking.
 */
#include "imageio/writers/ImageEncoders.h"

#include "ByteOrder.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kMaximumSide = 30000;
constexpr uint16_t kResolutionInfo = 0x03ED;

uint16_t ModeOf(ImageColorModel model) {
    switch (model) {
    case ImageColorModel::Gray:
        return 1;
    case ImageColorModel::CMYK:
        return 4;
    default:
        return 3;
    }
}

// 16.16 fixed point: 72 dpi becomes 72 * 65536 = 4718592; values that do not fit in 32 bits are
// capped.
uint32_t Fixed16(double dpi) {
    const double value = std::round(dpi * 65536);
    return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Signature, header, no colour table, a resolution resource when there is a resolution, no layers.
std::vector<uint8_t> Header(const ImageRaster &raster, const ImageProperties &properties) {
    // The 26-byte file header, colour mode length, resource section length, 28-byte resolution
    // resource, layer section length and two-byte compression code come to 68 bytes, or 40 without
    // resolution.
    std::vector<uint8_t> header(26 + 4 + 4 + 28 + 4 + 2, 0);
    uint8_t *p = header.data();
    for (char c : {'8', 'B', 'P', 'S'})
        p = StoreByte(p, static_cast<uint8_t>(c));
    p = StoreBigEndian16(p, 1);
    // Six reserved bytes stay zero.
    p += 6;
    // The channel count, alpha included.
    p = StoreBigEndian16(p, static_cast<uint16_t>(raster.BytesPerPixel()));
    p = StoreBigEndian32(p, static_cast<uint32_t>(raster.height));
    p = StoreBigEndian32(p, static_cast<uint32_t>(raster.width));
    p = StoreBigEndian16(p, 8);
    p = StoreBigEndian16(p, ModeOf(raster.model));
    p = StoreBigEndian32(p, 0);
    if (properties.HasResolution()) {
        // Resource section length: the single 28-byte resource.
        p = StoreBigEndian32(p, 28);
        for (char c : {'8', 'B', 'I', 'M'})
            p = StoreByte(p, static_cast<uint8_t>(c));
        p = StoreBigEndian16(p, kResolutionInfo);
        p = StoreBigEndian16(p, 0); // empty name, padded
        // Resource data length: two 8-byte density entries.
        p = StoreBigEndian32(p, 16);
        // Each density is followed by two 16-bit unit codes, both set to 1.
        p = StoreBigEndian16(StoreBigEndian16(StoreBigEndian32(p, Fixed16(properties.dpiWidth)), 1), 1);
        p = StoreBigEndian16(StoreBigEndian16(StoreBigEndian32(p, Fixed16(properties.dpiHeight)), 1), 1);
    } else {
        // Drops the resource's 28 bytes, and the resource section length is then written as 0.
        header.resize(header.size() - 28);
        p = StoreBigEndian32(p, 0);
    }
    // Empty layer and mask section.
    p = StoreBigEndian32(p, 0);
    StoreBigEndian16(p, 0); // raw samples
    return header;
}

class PSDImageEncoder : public ImageEncoder {
public:
    int32_t MaximumSide() const override { return kMaximumSide; }
    bool Accepts(ImageColorModel) const override { return true; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        const std::vector<uint8_t> header = Header(raster, properties);
        if (!sink.Write(header.data(), header.size()))
            return false;
        // Channels are planes one after another; rows are read from the top and placed in every plane.
        const int channels = raster.BytesPerPixel();
        const bool cmyk = raster.model == ImageColorModel::CMYK;
        const size_t width = static_cast<size_t>(raster.width);
        std::vector<uint8_t> row(width * static_cast<size_t>(channels));
        std::vector<uint8_t> plane(width);
        const auto base = static_cast<int64_t>(header.size());
        for (int32_t y = 0; y < raster.height; ++y) {
            // Alpha is asked for only when the raster has it, which matches the channel count in
            // the header.
            if (!raster.ReadRow(y, raster.HasAlpha(), row.data()))
                return false;
            for (int c = 0; c < channels; ++c) {
                // CMYK inks are stored as 255 for no ink; alpha is not inverted.
                const bool inverted = cmyk && c < 4;
                for (size_t x = 0; x < width; ++x) {
                    const uint8_t value = row[x * static_cast<size_t>(channels) + static_cast<size_t>(c)];
                    plane[x] = inverted ? static_cast<uint8_t>(255 - value) : value;
                }
                // Plane c starts after c whole planes: with width 100 and height 50, channel 2 row
                // 3 goes to base + (2 * 50 + 3) * 100 = base + 10300.
                const int64_t offset = base + (int64_t{c} * raster.height + y) * raster.width;
                // The seek must land exactly on the offset; any other result, failure included,
                // ends the write.
                if (sink.Seek(offset, SEEK_SET) != offset || !sink.Write(plane.data(), plane.size()))
                    return false;
            }
        }
        return sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakePSDImageEncoder() {
    return std::make_unique<PSDImageEncoder>();
}
