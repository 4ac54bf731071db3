/*
 * Writes files straight through the OpenEXR library in several layouts, decodes them with
 * DecodeImageFile and compares the 8-bit result with a fixed pattern. Straight defines the pattern
 * in straight 8-bit sRGB. LinearPattern turns it into premultiplied linear half floats for
 * writing. The decoded colours are expected as that straight value premultiplied with Mul255.
 * Origin shifts the buffer pointer so the library can address pixels by absolute window
 * coordinates. Other tests cover clamping, resolution from density and aspect, refusal of files
 * without colour, and reading back our encoder's gray output.
 */
#include "imageio/ImageDecoder.h"

#include "FileBytes.h"
#include "ImageFixtures.h"
#include "ScratchFolder.h"
#include "XException.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "imageio/SRGBTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTiledRgbaFile.h>

namespace {

// Straight 8-bit RGBA of pixel (x, y) of the test pattern; `alpha` makes it partly transparent.
std::array<int, 4> Straight(int x, int y, bool alpha) {
    // `*` binds tighter than `&`, so each channel is a product masked to a byte. At (2, 3) this
    // gives 14, 39, 15 and alpha 43. A negative coordinate also works: x = -3 gives -21 & 255 =
    // 235.
    return {x * 7 & 255, y * 13 & 255, (x + y) * 3 & 255, alpha ? (x * 5 + y * 11) & 255 : 255};
}

// The pattern of the window's pixels in linear light, premultiplied, in window order.
std::vector<Imf::Rgba> LinearPattern(const Imath::Box2i &window, bool alpha) {
    std::vector<Imf::Rgba> pixels;
    for (int y = window.min.y; y <= window.max.y; ++y)
        for (int x = window.min.x; x <= window.max.x; ++x) {
            const std::array<int, 4> s = Straight(x, y, alpha);
            const float a = static_cast<float>(s[3]) / 255;
            // The sRGB value is decoded to linear light before it is multiplied by alpha, which
            // gives the premultiplied form that EXR stores.
            const auto linear = [&](int c) { return static_cast<float>(SRGBToLinear(c / 255.0)) * a; };
            pixels.push_back(Imf::Rgba(linear(s[0]), linear(s[1]), linear(s[2]), a));
        }
    return pixels;
}

// The frame-buffer origin for pixels stored in window order.
Imf::Rgba *Origin(std::vector<Imf::Rgba> &pixels, const Imath::Box2i &window) {
    const int64_t width = window.max.x - window.min.x + 1;
    // For a window starting at (-3, -5) with width 2000, the origin is data + 3 + 10000, so origin
    // + x + y·width at (-3, -5) is data[0].
    return pixels.data() - window.min.x - int64_t{window.min.y} * width;
}

struct Layout {
    const char *label;
    Imath::Box2i window;
    // Both what is written and the hasAlpha the decoder must report.
    bool alpha;
    // The bitsPerComponent the decoded image must report.
    int32_t bits;
    // Writes the pattern of `window` to `path`.
    std::function<void(const std::string &path, const Imath::Box2i &window, bool alpha)> write;
};

void WriteScanLines(const std::string &path, const Imath::Box2i &window, bool alpha,
                    Imf::Compression compression) {
    std::vector<Imf::Rgba> pixels = LinearPattern(window, alpha);
    Imf::Header header(window, window);
    header.compression() = compression;
    Imf::RgbaOutputFile file(path.c_str(), header, alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB);
    // RgbaOutputFile strides count whole Rgba pixels, not bytes: 1 across and the window width
    // down.
    file.setFrameBuffer(Origin(pixels, window), 1, static_cast<size_t>(window.max.x - window.min.x + 1));
    file.writePixels(window.max.y - window.min.y + 1);
}

void WriteTiles(const std::string &path, const Imath::Box2i &window, bool alpha, Imf::LevelMode mode) {
    std::vector<Imf::Rgba> pixels = LinearPattern(window, alpha);
    Imf::Header header(window, window);
    header.compression() = Imf::ZIP_COMPRESSION;
    // Tiles are 16 × 8; ROUND_UP rounds level sizes up when halving, e.g. 37 → 19.
    Imf::TiledRgbaOutputFile file(path.c_str(), header, alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB, 16, 8, mode,
                                  Imf::ROUND_UP);
    file.setFrameBuffer(Origin(pixels, window), 1, static_cast<size_t>(window.max.x - window.min.x + 1));
    // Smaller levels show the corner of the picture, which is all the reader needs of them.
    for (int lx = 0; lx < file.numXLevels(); ++lx)
        for (int ly = 0; ly < file.numYLevels(); ++ly)
            if (mode == Imf::RIPMAP_LEVELS || lx == ly)
                file.writeTiles(0, file.numXTiles(lx) - 1, 0, file.numYTiles(ly) - 1, lx, ly);
}

Imf::FrameBuffer RgbaSlices(std::vector<Imf::Rgba> &pixels, const Imath::Box2i &window) {
    Imf::Rgba *origin = Origin(pixels, window);
    // Generic FrameBuffer slices take strides in bytes, so the row stride is the byte size of one
    // window row of Rgba.
    const size_t row = sizeof(Imf::Rgba) * static_cast<size_t>(window.max.x - window.min.x + 1);
    Imf::FrameBuffer frame;
    frame.insert("R", Imf::Slice(Imf::HALF, reinterpret_cast<char *>(&origin->r), sizeof(Imf::Rgba), row));
    frame.insert("G", Imf::Slice(Imf::HALF, reinterpret_cast<char *>(&origin->g), sizeof(Imf::Rgba), row));
    frame.insert("B", Imf::Slice(Imf::HALF, reinterpret_cast<char *>(&origin->b), sizeof(Imf::Rgba), row));
    frame.insert("A", Imf::Slice(Imf::HALF, reinterpret_cast<char *>(&origin->a), sizeof(Imf::Rgba), row));
    return frame;
}

// Two parts: the pattern first, then a black part of another size.
void WriteTwoParts(const std::string &path, const Imath::Box2i &window, bool alpha) {
    std::vector<Imf::Rgba> pixels = LinearPattern(window, alpha);
    const Imath::Box2i otherWindow(Imath::V2i(0, 0), Imath::V2i(7, 3));
    // 32 opaque black pixels fill the 8 × 4 second window.
    std::vector<Imf::Rgba> other(32, Imf::Rgba(0, 0, 0, 1));
    std::vector<Imf::Header> headers(2);
    for (size_t i = 0; i < 2; ++i) {
        // Parts share their display window.
        headers[i] = Imf::Header(window, i == 0 ? window : otherWindow);
        headers[i].setName(i == 0 ? "picture" : "black");
        headers[i].setType(Imf::SCANLINEIMAGE);
        for (const char *channel : {"R", "G", "B", "A"})
            headers[i].channels().insert(channel, Imf::Channel(Imf::HALF));
    }
    // A multi-part file requires each header to carry a name and a type, which the loop above
    // sets.
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), 2);
    Imf::OutputPart first(file, 0);
    first.setFrameBuffer(RgbaSlices(pixels, window));
    first.writePixels(window.max.y - window.min.y + 1);
    Imf::OutputPart second(file, 1);
    second.setFrameBuffer(RgbaSlices(other, otherWindow));
    // Four rows, the height of otherWindow.
    second.writePixels(4);
}

void WriteFloats(const std::string &path, const Imath::Box2i &window, bool alpha) {
    std::vector<Imf::Rgba> pixels = LinearPattern(window, alpha);
    std::vector<float> floats;
    for (const Imf::Rgba &p : pixels)
        floats.insert(floats.end(), {float(p.r), float(p.g), float(p.b)});
    Imf::Header header(window, window);
    for (const char *channel : {"R", "G", "B"})
        header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(path.c_str(), header);
    const int64_t width = window.max.x - window.min.x + 1;
    // The same shift as Origin, but with three floats per pixel.
    float *origin = floats.data() - 3 * (window.min.x + window.min.y * width);
    Imf::FrameBuffer frame;
    for (int c = 0; c < 3; ++c)
        frame.insert(c == 0   ? "R"
                     : c == 1 ? "G"
                              : "B",
                     Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(origin + c), 3 * sizeof(float),
                                3 * sizeof(float) * static_cast<size_t>(width)));
    file.setFrameBuffer(frame);
    file.writePixels(window.max.y - window.min.y + 1);
}

Bytes ReadBack(const std::string &path) {
    const std::string bytes = ReadFileBytes(path);
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

TEST(OpenEXRImageDecoder, EveryLayoutGivesTheFirstPartsPixelsInEightBits) {
    // 37 × 22 pixels, from (0, 0) to (36, 21).
    const Imath::Box2i small(Imath::V2i(0, 0), Imath::V2i(36, 21));
    const Layout layouts[] = {
        {"scan lines, PIZ", small, true, 16,
         [](auto &path, auto &window, bool alpha) {
             WriteScanLines(path, window, alpha, Imf::PIZ_COMPRESSION);
         }},
        {"wide, away from the origin, several strips, ZIPS",
         Imath::Box2i(Imath::V2i(-3, -5), Imath::V2i(1996, 294)), false, 16,
         [](auto &path, auto &window, bool alpha) {
             WriteScanLines(path, window, alpha, Imf::ZIPS_COMPRESSION);
         }},
        {"tiles, one level", small, true, 16,
         [](auto &path, auto &window, bool alpha) { WriteTiles(path, window, alpha, Imf::ONE_LEVEL); }},
        {"tiles, mipmap", small, false, 16,
         [](auto &path, auto &window, bool alpha) { WriteTiles(path, window, alpha, Imf::MIPMAP_LEVELS); }},
        {"tiles, ripmap", small, true, 16,
         [](auto &path, auto &window, bool alpha) { WriteTiles(path, window, alpha, Imf::RIPMAP_LEVELS); }},
        {"two parts", Imath::Box2i(Imath::V2i(10, 20), Imath::V2i(30, 40)), true, 16, WriteTwoParts},
        {"32-bit floats", small, false, 32, WriteFloats},
    };
    const ScratchFolder folder;
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.label);
        // Every layout reuses one path, and each writer replaces the previous file.
        const std::string path = folder.File("layout.exr");
        layout.write(path, layout.window, layout.alpha);
        const Bytes file = ReadBack(path);
        const std::vector<DecodedFileImage> images = DecodeImageFile(file.data(), file.size());
        // Even the two-part file must give just one image, its first part.
        ASSERT_EQ(images.size(), 1u);
        const DecodedFileImage &image = images.front();
        ASSERT_EQ(image.width, layout.window.max.x - layout.window.min.x + 1);
        ASSERT_EQ(image.height, layout.window.max.y - layout.window.min.y + 1);
        EXPECT_EQ(image.model, ImageColorModel::RGB);
        ASSERT_EQ(image.hasAlpha, layout.alpha);
        EXPECT_EQ(image.bitsPerComponent, layout.bits);
        int mismatches = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const std::array<int, 4> s =
                    Straight(x + layout.window.min.x, y + layout.window.min.y, layout.alpha);
                const uint8_t *p = image.samples.data() + image.BytesPerRow() * y + image.BytesPerPixel() * x;
                for (int c = 0; c < 3; ++c)
                    mismatches += std::abs(p[c] - Mul255(s[static_cast<size_t>(c)], s[3])) > 1;
                if (layout.alpha)
                    mismatches += p[3] != s[3];
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(OpenEXRImageDecoder, OutOfRangeValuesClampAndColoursStayWithinAlpha) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Imf::Rgba pixel;
        std::array<int, 4> expected;
    };
    // For linear 0.5 the sRGB value is 188. At alpha 0.5, 0.25 is straight 0.5 → 188,
    // premultiplied 188·128/255 ≈ 94. A NaN alpha behaves like 0, and alpha 3 is held at 255.
    const Case cases[] = {
        {Imf::Rgba(2, -1, 0.5f, 1), {255, 0, 188, 255}},
        {Imf::Rgba(inf, -inf, nan, 1), {255, 0, 0, 255}},
        // Premultiplied white at half alpha; a colour above its alpha is held at it.
        {Imf::Rgba(0.5f, 0.9f, 0.25f, 0.5f), {128, 128, 94, 128}},
        {Imf::Rgba(1, 1, 1, 0), {0, 0, 0, 0}},
        {Imf::Rgba(0.25f, 0.25f, 0.25f, nan), {0, 0, 0, 0}},
        {Imf::Rgba(0.5f, 0.5f, 0.5f, 3), {188, 188, 188, 255}},
    };
    std::vector<Imf::Rgba> pixels;
    for (const Case &c : cases)
        pixels.push_back(c.pixel);
    const ScratchFolder folder;
    const std::string path = folder.File("range.exr");
    {
        // A single row six pixels wide, one pixel per case; the enclosing block closes the file
        // before it is read back.
        Imf::RgbaOutputFile file(path.c_str(), static_cast<int>(pixels.size()), 1, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, pixels.size());
        file.writePixels(1);
    }
    const Bytes file = ReadBack(path);
    const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
    ASSERT_TRUE(image.hasAlpha);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(image.samples[i * 4 + c], cases[i].expected[c]) << "sample " << c;
    }
}

TEST(OpenEXRImageDecoder, DensityAndAspectGiveBothResolutions) {
    const ScratchFolder folder;
    const std::string path = folder.File("dense.exr");
    {
        // The block closes the file before it is read.
        Imf::Header header(4, 2);
        Imf::addXDensity(header, 300);
        header.pixelAspectRatio() = 0.5f;
        std::vector<Imf::Rgba> pixels(8, Imf::Rgba(1, 1, 1, 1));
        // WRITE_Y writes luminance only, which the decoder should report as Gray.
        Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_Y);
        file.setFrameBuffer(pixels.data(), 1, 4);
        file.writePixels(2);
    }
    const Bytes file = ReadBack(path);
    const DecodedFileImage image = DecodeImageFile(file.data(), file.size()).front();
    EXPECT_EQ(image.model, ImageColorModel::Gray);
    EXPECT_EQ(image.samples.front(), 255);
    EXPECT_DOUBLE_EQ(image.resolutionX, 300);
    // The vertical resolution is the x density times the pixel aspect ratio: 300 × 0.5 = 150.
    EXPECT_DOUBLE_EQ(image.resolutionY, 150);
}

TEST(OpenEXRImageDecoder, FilesWithoutColourChannelsAreRefused) {
    const ScratchFolder folder;
    const std::string path = folder.File("depth.exr");
    {
        Imf::Header header(3, 3);
        // The only channel is Z: no R, G, B or Y.
        header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
        std::vector<float> depth(9, 1.5f);
        Imf::FrameBuffer frame;
        frame.insert("Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(depth.data()), sizeof(float),
                                     3 * sizeof(float)));
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(3);
    }
    const Bytes file = ReadBack(path);
    try {
        DecodeImageFile(file.data(), file.size());
        // Reached only when decoding throws nothing.
        ADD_FAILURE() << "decoded";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, kImageFileDamaged);
    }
}

TEST(OpenEXRImageDecoder, OurGrayFilesReadBackWithTheirSamplesAndResolution) {
    const int width = 19;
    const int height = 7;
    const Bytes gray = PatternBytes(static_cast<size_t>(width) * height, 11);
    ImageRaster raster;
    raster.width = width;
    raster.height = height;
    raster.samples = gray.data();
    raster.bytesPerRow = width;
    raster.model = ImageColorModel::Gray;
    ImageProperties properties;
    properties.dpiWidth = 300;
    properties.dpiHeight = 150;
    ImageMemorySink sink;
    // The dpi values are set apart from each other so that a swap of width and height would show.
    ASSERT_TRUE(ImageEncoder::ForType("com.ilm.openexr-image")->Encode(raster, properties, sink));
    const DecodedFileImage image = DecodeImageFile(sink.Bytes().data(), sink.Bytes().size()).front();
    EXPECT_EQ(image.model, ImageColorModel::Gray);
    // Eight-bit gray must survive the round trip through EXR exactly, sample for sample.
    EXPECT_EQ(image.samples, gray);
    EXPECT_DOUBLE_EQ(image.resolutionX, 300);
    EXPECT_DOUBLE_EQ(image.resolutionY, 150);
}
