#include "imageio/writers/ImageEncoders.h"

#include "ByteOrder.h"

#include <vector>

namespace {

constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrayscale = 3;
// Image descriptor bit 5: the first row is the top one.
constexpr uint8_t kTopLeftOrigin = 0x20;

class TGAImageEncoder : public ImageEncoder {
public:
    int32_t MaximumSide() const override { return 65535; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &, ImageSink &sink) const override {
        const bool gray = raster.model == ImageColorModel::Gray;
        const bool alpha = raster.HasAlpha();
        uint8_t header[18] = {};
        header[2] = gray ? kGrayscale : kTrueColor;
        StoreLittleEndian16(header + 12, static_cast<uint16_t>(raster.width));
        StoreLittleEndian16(header + 14, static_cast<uint16_t>(raster.height));
        header[16] = static_cast<uint8_t>(raster.BytesPerPixel() * 8);
        header[17] = static_cast<uint8_t>(kTopLeftOrigin | (alpha ? 8 : 0));
        if (!sink.Write(header, sizeof header))
            return false;
        const int bytes = raster.BytesPerPixel();
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) * static_cast<size_t>(bytes));
        for (int32_t y = 0; y < raster.height; ++y) {
            if (!raster.ReadRow(y, alpha, row.data()))
                return false;
            if (!gray)
                for (size_t i = 0; i < row.size(); i += static_cast<size_t>(bytes))
                    std::swap(row[i], row[i + 2]);
            if (!sink.Write(row.data(), row.size()))
                return false;
        }
        return sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeTGAImageEncoder() {
    return std::make_unique<TGAImageEncoder>();
}
