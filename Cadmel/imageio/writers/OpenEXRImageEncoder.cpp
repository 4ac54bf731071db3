/*
 * Writes a raster as an OpenEXR file with Y, RGB or RGBA half-float channels, using OpenEXR's RGBA
 * interface. SinkStream adapts the image sink to OpenEXR's output stream and turns sink failures
 * into exceptions, which Write catches and reports as false. Each 8-bit sRGB sample is mapped
 * through a shared 256-entry table to linear light, premultiplied by alpha, and written one scan
 * line at a time.
 */
#include "imageio/writers/ImageEncoders.h"

#include "imageio/SRGBTransfer.h"

#include <cstdio>
#include <exception>
#include <vector>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>

namespace {

// OpenEXR's output stream over an image sink; sink failures become exceptions, as the library expects.
class SinkStream : public Imf::OStream {
public:
    // Keeps its own position so that tellp can answer without asking the sink.
    explicit SinkStream(ImageSink &sink) : Imf::OStream("image"), m_Sink(sink) {}

    void write(const char c[], int n) override {
        if (n < 0 || !m_Sink.Write(c, static_cast<size_t>(n)))
            throw std::runtime_error("write failed");
        m_Position += static_cast<uint64_t>(n);
    }
    uint64_t tellp() override { return m_Position; }
    // The position follows the seek only when the sink accepts it.
    void seekp(uint64_t position) override {
        if (m_Sink.Seek(static_cast<int64_t>(position), SEEK_SET) < 0)
            throw std::runtime_error("seek failed");
        m_Position = position;
    }

private:
    ImageSink &m_Sink;
    uint64_t m_Position = 0;
};

// sRGB-encoded 8-bit samples in linear light, which is what the format holds.
std::vector<half> LinearTable() {
    // Each entry is its index over 255, converted to linear light and stored as a half.
    std::vector<half> table(256);
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = static_cast<float>(SRGBToLinear(i / 255.0));
    return table;
}

class OpenEXRImageEncoder : public ImageEncoder {
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        try {
            // A function-local static, so the table is built on the first call only.
            static const std::vector<half> kLinear = LinearTable();
            SinkStream stream(sink);
            // The data window covers the whole raster, from row 0 to height - 1.
            Imf::Header header(raster.width, raster.height);
            if (properties.HasResolution()) {
                Imf::addXDensity(header, static_cast<float>(properties.dpiWidth));
                // The vertical density is the horizontal one times the pixel aspect ratio.
                header.pixelAspectRatio() = static_cast<float>(properties.dpiHeight / properties.dpiWidth);
            }
            const bool alpha = raster.HasAlpha();
            const bool gray = raster.model == ImageColorModel::Gray;
            Imf::RgbaOutputFile file(stream, header,
                                     gray    ? Imf::WRITE_Y
                                     : alpha ? Imf::WRITE_RGBA
                                             : Imf::WRITE_RGB);
            // The stride of the rows ReadRow returns here, which differs with and without alpha.
            const int channels = raster.BytesPerPixel();
            std::vector<uint8_t> row(static_cast<size_t>(raster.width) * static_cast<size_t>(channels));
            std::vector<Imf::Rgba> pixels(static_cast<size_t>(raster.width));
            for (int32_t y = 0; y < raster.height; ++y) {
                if (!raster.ReadRow(y, alpha, row.data()))
                    return false;
                for (size_t x = 0; x < pixels.size(); ++x) {
                    const uint8_t *p = row.data() + x * static_cast<size_t>(channels);
                    Imf::Rgba &out = pixels[x];
                    // The format holds colours premultiplied in linear light.
                    const float a = alpha ? p[3] / 255.0f : 1.0f;
                    // Example: alpha 128 gives a ≈ 0.502, so a linear value of 0.5 is stored as
                    // about 0.251.
                    out.r = kLinear[p[0]] * a;
                    out.g = kLinear[gray ? p[0] : p[1]] * a;
                    out.b = kLinear[gray ? p[0] : p[2]] * a;
                    out.a = a;
                }
                // The frame buffer is one row that moves down with y.
                file.setFrameBuffer(pixels.data() - int64_t{y} * raster.width, 1,
                                    static_cast<size_t>(raster.width));
                // Writes the next scan line, which is row y because rows go out in order.
                file.writePixels(1);
            }
        } catch (const std::exception &) {
            return false;
        }
        // The file and the stream are destroyed when the try block closes, so all they write
        // reaches the sink before Finish.
        return sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeOpenEXRImageEncoder() {
    return std::make_unique<OpenEXRImageEncoder>();
}
