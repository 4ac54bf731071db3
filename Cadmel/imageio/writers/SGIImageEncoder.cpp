#include "imageio/writers/ImageEncoders.h"

#include "ByteOrder.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int64_t kHeaderSize = 512;
constexpr uint16_t kMagic = 474;

class SGIImageEncoder : public ImageEncoder {
public:
    int32_t MaximumSide() const override { return 65535; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &, ImageSink &sink) const override {
        const int channels = raster.BytesPerPixel();
        uint8_t header[kHeaderSize] = {};
        uint8_t *p = StoreBigEndian16(header, kMagic);
        p = StoreByte(p, 0); // no run-length coding
        p = StoreByte(p, 1); // one byte per sample
        p = StoreBigEndian16(p, 3);
        p = StoreBigEndian16(p, static_cast<uint16_t>(raster.width));
        p = StoreBigEndian16(p, static_cast<uint16_t>(raster.height));
        p = StoreBigEndian16(p, static_cast<uint16_t>(channels));
        p = StoreBigEndian32(p, 0);
        StoreBigEndian32(p, 255);
        if (!sink.Write(header, sizeof header))
            return false;

        // Channels are stored one after another, each from the bottom row up; rows are read from the top
        // and placed where they belong.
        const size_t width = static_cast<size_t>(raster.width);
        std::vector<uint8_t> row(width * static_cast<size_t>(channels));
        std::vector<uint8_t> plane(width);
        for (int32_t y = 0; y < raster.height; ++y) {
            if (!raster.ReadRow(y, raster.HasAlpha(), row.data()))
                return false;
            for (int c = 0; c < channels; ++c) {
                for (size_t x = 0; x < width; ++x)
                    plane[x] = row[x * static_cast<size_t>(channels) + static_cast<size_t>(c)];
                const int64_t offset =
                    kHeaderSize + (int64_t{c} * raster.height + (raster.height - 1 - y)) * raster.width;
                if (sink.Seek(offset, SEEK_SET) != offset || !sink.Write(plane.data(), plane.size()))
                    return false;
            }
        }
        return sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeSGIImageEncoder() {
    return std::make_unique<SGIImageEncoder>();
}
