#include "imageio/readers/ImageDecoders.h"

#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/SRGBTransfer.h"
#include "imageio/readers/OpenEXRHeaders.h"
#include "pixmap/Div255.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>

namespace {

// Rows of half-float pixels read at a time (at least one row).
constexpr int64_t kStripBytes = int64_t{1} << 21;

// OpenEXR's input stream over bytes in memory; reading past the end throws, as the library expects.
class MemoryStream : public Imf::IStream {
public:
    MemoryStream(const uint8_t *bytes, size_t length)
        : Imf::IStream("image"), m_Bytes(bytes), m_Length(length) {}

    bool read(char c[], int n) override {
        if (n < 0 || static_cast<size_t>(n) > m_Length - m_Position)
            throw std::runtime_error("read past the end");
        std::memcpy(c, m_Bytes + m_Position, static_cast<size_t>(n));
        m_Position += static_cast<size_t>(n);
        return m_Position < m_Length;
    }
    uint64_t tellg() override { return m_Position; }
    void seekg(uint64_t position) override {
        if (position > m_Length)
            throw std::runtime_error("seek past the end");
        m_Position = static_cast<size_t>(position);
    }

private:
    const uint8_t *m_Bytes;
    size_t m_Length;
    size_t m_Position = 0;
};

// 0 to 1, with NaN as 0.
float Clamped(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

// The 8-bit sRGB-encoded sample nearest to linear light `v` (clamped to 0 to 1).
uint8_t EncodedSample(float v) {
    // Linear light half-way between neighbouring 8-bit samples.
    static const std::array<float, 255> kBounds = [] {
        std::array<float, 255> bounds{};
        for (size_t i = 0; i < bounds.size(); ++i)
            bounds[i] = static_cast<float>(SRGBToLinear((static_cast<double>(i) + 0.5) / 255.0));
        return bounds;
    }();
    return static_cast<uint8_t>(std::upper_bound(kBounds.begin(), kBounds.end(), Clamped(v)) -
                                kBounds.begin());
}

// The file's sample size: 16 for half floats, 32 when a colour or alpha channel holds 32-bit samples.
int32_t BitsPerComponent(const Imf::Header &header) {
    int32_t bits = 16;
    for (Imf::ChannelList::ConstIterator it = header.channels().begin(); it != header.channels().end();
         ++it) {
        const std::string_view name = it.name();
        if ((name == "R" || name == "G" || name == "B" || name == "A" || name == "Y" || name == "RY" ||
             name == "BY") &&
            it.channel().type != Imf::HALF)
            bits = 32;
    }
    return bits;
}

void ReadResolution(const Imf::RgbaInputFile &file, DecodedFileImage &image) {
    if (!Imf::hasXDensity(file.header()))
        return;
    const double density = Imf::xDensity(file.header());
    // The vertical density is the horizontal one times the pixel aspect ratio.
    const double vertical = density * file.pixelAspectRatio();
    if (std::isfinite(density) && density > 0 && std::isfinite(vertical) && vertical > 0) {
        image.resolutionX = density;
        image.resolutionY = vertical;
    }
}

// Premultiplied linear-light pixels to premultiplied 8-bit sRGB-encoded samples of the image's model.
void ConvertPixels(const Imf::Rgba *pixels, int64_t count, DecodedFileImage &image, uint8_t *out) {
    const bool gray = image.model == ImageColorModel::Gray;
    for (int64_t i = 0; i < count; ++i) {
        const Imf::Rgba &p = pixels[i];
        if (gray) {
            *out++ = EncodedSample(p.r);
            continue;
        }
        if (!image.hasAlpha) {
            *out++ = EncodedSample(p.r);
            *out++ = EncodedSample(p.g);
            *out++ = EncodedSample(p.b);
            continue;
        }
        // Colours are divided by alpha in linear light, encoded, and multiplied by the 8-bit alpha.
        const float a = Clamped(p.a);
        const int alpha = static_cast<int>(std::lround(a * 255));
        for (const half &c : {p.r, p.g, p.b})
            *out++ = alpha == 0 ? 0 : static_cast<uint8_t>(Mul255<int>(EncodedSample(c / a), alpha));
        *out++ = static_cast<uint8_t>(alpha);
    }
}

DecodedFileImage ReadImage(Imf::RgbaInputFile &file) {
    const Imath::Box2i window = file.dataWindow();
    const Imf::RgbaChannels channels = file.channels();
    if ((channels & (Imf::WRITE_RGB | Imf::WRITE_Y)) == 0)
        XThrow(kImageFileDamaged);
    DecodedFileImage image;
    // The header check has kept both sides within the pixel budget.
    image.width = static_cast<int32_t>(int64_t{window.max.x} - window.min.x + 1);
    image.height = static_cast<int32_t>(int64_t{window.max.y} - window.min.y + 1);
    image.hasAlpha = (channels & Imf::WRITE_A) != 0;
    // Luminance alone is gray; luminance with alpha becomes RGB with alpha.
    image.model = (channels & (Imf::WRITE_RGB | Imf::WRITE_C)) == 0 && !image.hasAlpha ? ImageColorModel::Gray
                                                                                       : ImageColorModel::RGB;
    image.bitsPerComponent = BitsPerComponent(file.header());
    ReadResolution(file, image);
    image.Allocate();

    const int64_t width = image.width;
    const int64_t rowsPerStrip =
        std::clamp<int64_t>(kStripBytes / (width * static_cast<int64_t>(sizeof(Imf::Rgba))), 1, image.height);
    std::vector<Imf::Rgba> strip(static_cast<size_t>(rowsPerStrip * width));
    for (int64_t top = 0; top < image.height; top += rowsPerStrip) {
        const int64_t rows = std::min(rowsPerStrip, image.height - top);
        const int64_t firstY = window.min.y + top;
        // The frame buffer's origin is pixel (0, 0) of the file's coordinates, so the strip holds the rows
        // from firstY; the address is worked out in unsigned arithmetic, as it may lie outside the strip.
        const uintptr_t origin =
            reinterpret_cast<uintptr_t>(strip.data()) -
            static_cast<uintptr_t>((firstY * width + window.min.x) * static_cast<int64_t>(sizeof(Imf::Rgba)));
        file.setFrameBuffer(reinterpret_cast<Imf::Rgba *>(origin), 1, static_cast<size_t>(width));
        file.readPixels(static_cast<int>(firstY), static_cast<int>(firstY + rows - 1));
        ConvertPixels(strip.data(), rows * width, image, image.samples.data() + top * image.BytesPerRow());
    }
    return image;
}

} // namespace

DecodedFileImage DecodeOpenEXRImage(const uint8_t *bytes, size_t length) {
    CheckOpenEXRHeaders(bytes, length);
    try {
        MemoryStream stream(bytes, length);
        Imf::RgbaInputFile file(stream);
        return ReadImage(file);
    } catch (const XException &) {
        throw;
    } catch (const std::bad_alloc &) {
        XThrow(kAllocationFailed);
    } catch (const std::exception &) {
        XThrow(kImageFileDamaged);
    }
}
