#include "imageio/writers/ImageEncoders.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// C source of a bitmap: a pixel is set (drawn in the foreground colour) when darker than middle gray.
class XBMImageEncoder : public ImageEncoder {
    bool Write(const ImageRaster &raster, const ImageProperties &, ImageSink &sink) const override {
        char text[160];
        const int length = std::snprintf(text, sizeof text,
                                         "#define image_width %d\n#define image_height %d\n"
                                         "static unsigned char image_bits[] = {\n",
                                         raster.width, raster.height);
        if (!sink.Write(text, static_cast<size_t>(length)))
            return false;
        const int channels = raster.ColorChannels();
        const size_t bytesPerRow = static_cast<size_t>(raster.width + 7) / 8;
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) * static_cast<size_t>(channels));
        std::string line;
        for (int32_t y = 0; y < raster.height; ++y) {
            if (!raster.ReadRow(y, false, row.data()))
                return false;
            line.clear();
            for (size_t i = 0; i < bytesPerRow; ++i) {
                unsigned bits = 0;
                for (size_t b = 0; b < 8 && i * 8 + b < static_cast<size_t>(raster.width); ++b) {
                    const uint8_t *p = row.data() + (i * 8 + b) * static_cast<size_t>(channels);
                    const int gray = channels == 1 ? p[0] : (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
                    if (gray < 128)
                        bits |= 1u << b;
                }
                const bool last = y == raster.height - 1 && i == bytesPerRow - 1;
                std::snprintf(text, sizeof text, "0x%02x%s", bits, last ? "};\n" : ",");
                line += text;
            }
            line += '\n';
            if (!sink.Write(line.data(), line.size()))
                return false;
        }
        return sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeXBMImageEncoder() {
    return std::make_unique<XBMImageEncoder>();
}
