#include "imageio/writers/ImageEncoders.h"

#include "imageio/WholeRasterBudget.h"

#include <cmath>
#include <vector>

#include <webp/encode.h>

namespace {

constexpr double kDefaultQuality = 0.8;

class WebPImageEncoder : public ImageEncoder {
public:
    int32_t MaximumSide() const override { return WEBP_MAX_DIMENSION; }
    bool Accepts(ImageColorModel model) const override { return model == ImageColorModel::RGB; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        // The codec takes the whole picture.
        const bool alpha = raster.HasAlpha();
        const int64_t rowBytes = int64_t{raster.width} * (alpha ? 4 : 3);
        if (rowBytes > kWholeRasterBudget / raster.height)
            return false;
        std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes * raster.height));
        for (int32_t y = 0; y < raster.height; ++y)
            if (!raster.ReadRow(y, alpha, pixels.data() + rowBytes * y))
                return false;
        const float quality = static_cast<float>(properties.Quality(kDefaultQuality) * 100);
        uint8_t *output = nullptr;
        const size_t size = alpha ? WebPEncodeRGBA(pixels.data(), raster.width, raster.height,
                                                   static_cast<int>(rowBytes), quality, &output)
                                  : WebPEncodeRGB(pixels.data(), raster.width, raster.height,
                                                  static_cast<int>(rowBytes), quality, &output);
        const bool written = size > 0 && sink.Write(output, size);
        WebPFree(output);
        return written && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeWebPImageEncoder() {
    return std::make_unique<WebPImageEncoder>();
}
