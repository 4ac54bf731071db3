// Images of every decoder and pixel layout, drawn by an ImageBrush, converted to PDF and rasterised: every
// image pixel must show the colour the format's reference library reads from the file.
#include "ImageFixtures.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "XPSPackageBuilder.h"
#include "convert/XPSConvert.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <functional>
#include <string>

namespace {

// Page units (pixels at 96 dpi) that one image pixel covers.
constexpr int kCell = 11;
constexpr int kOrigin = 20;

// An image file and the non-premultiplied RGBA colour of each of its pixels, row by row.
struct ImageCase {
    const char *label;
    const char *part; // its extension names the content type
    std::function<Bytes(int width, int height, Bytes &rgba)> make;
};

// Expands `channels` interleaved 8-bit samples (gray, gray + alpha, RGB or RGBA) into RGBA.
Bytes ToRGBA(const Bytes &samples, int channels) {
    Bytes rgba;
    for (size_t i = 0; i + channels <= samples.size(); i += channels) {
        const bool gray = channels < 3;
        const uint8_t r = samples[i];
        rgba.push_back(r);
        rgba.push_back(gray ? r : samples[i + 1]);
        rgba.push_back(gray ? r : samples[i + 2]);
        rgba.push_back(channels == 2 || channels == 4 ? samples[i + channels - 1] : 255);
    }
    return rgba;
}

ImageCase PNGCase(const char *label, int colorType, int depth, bool transparency, int interlace = 0) {
    return {
        label, "/Resources/image.png", [=](int width, int height, Bytes &rgba) {
            const Bytes file = WritePNGWithLibpng({width, height, depth, colorType, interlace, transparency});
            int w = 0, h = 0;
            rgba = ReadPNGWithLibpng(file, w, h);
            return file;
        }};
}

ImageCase JPEGCase(const char *label, JPEGKind kind) {
    return {label, "/Resources/image.jpg", [=](int width, int height, Bytes &rgba) {
                const Bytes file = WriteJPEGWithLibjpeg({kind, width, height});
                int components = 0;
                const Bytes samples = ReadJPEGWithLibjpeg(file, components);
                rgba = ToRGBA(samples, components);
                return file;
            }};
}

ImageCase TIFFCase(const char *label, TIFFColor color, int bits, int channels) {
    return {label, "/Resources/image.tif", [=](int width, int height, Bytes &rgba) {
                Bytes samples;
                const Bytes file = WriteTIFFWithLibtiff(
                    {color, bits, COMPRESSION_ADOBE_DEFLATE, false, width, height, false}, &samples);
                rgba = ToRGBA(samples, channels);
                return file;
            }};
}

ImageCase JPEGXRCase(const char *label, int channels) {
    return {label, "/Resources/image.wdp", [=](int width, int height, Bytes &rgba) {
                const Bytes samples = PatternBytes(static_cast<size_t>(width) * height * channels, 41);
                rgba = ToRGBA(samples, channels);
                return WriteJPEGXRWithJxrlib(samples, width, height, channels);
            }};
}

// The colour of a pixel laid over the white page.
RGB OverWhite(const uint8_t *rgba) {
    auto blend = [&](int c) { return (rgba[c] * rgba[3] + 255 * (255 - rgba[3]) + 127) / 255; };
    return {blend(0), blend(1), blend(2)};
}

const ImageCase kCases[] = {
    PNGCase("PNGGray1", PNG_COLOR_TYPE_GRAY, 1, false),
    PNGCase("PNGGray2", PNG_COLOR_TYPE_GRAY, 2, false),
    PNGCase("PNGGray4", PNG_COLOR_TYPE_GRAY, 4, true),
    PNGCase("PNGGray8", PNG_COLOR_TYPE_GRAY, 8, false),
    PNGCase("PNGGray16", PNG_COLOR_TYPE_GRAY, 16, true),
    PNGCase("PNGRGB8", PNG_COLOR_TYPE_RGB, 8, false),
    PNGCase("PNGRGB8Transparent", PNG_COLOR_TYPE_RGB, 8, true),
    PNGCase("PNGRGB16", PNG_COLOR_TYPE_RGB, 16, false),
    PNGCase("PNGPalette1", PNG_COLOR_TYPE_PALETTE, 1, false),
    PNGCase("PNGPalette2", PNG_COLOR_TYPE_PALETTE, 2, false),
    PNGCase("PNGPalette4", PNG_COLOR_TYPE_PALETTE, 4, false),
    PNGCase("PNGPalette8", PNG_COLOR_TYPE_PALETTE, 8, false),
    PNGCase("PNGPalette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, true),
    PNGCase("PNGPalette4Interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, 1),
    PNGCase("PNGGrayAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false),
    PNGCase("PNGGrayAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false),
    PNGCase("PNGRGBA8", PNG_COLOR_TYPE_RGBA, 8, false),
    PNGCase("PNGRGBA16Interlaced", PNG_COLOR_TYPE_RGBA, 16, false, 1),
    JPEGCase("JPEGGray", JPEGKind::Gray),
    JPEGCase("JPEGRGB", JPEGKind::RGB),
    TIFFCase("TIFFGray8", TIFFColor::Gray, 8, 1),
    TIFFCase("TIFFRGB8", TIFFColor::RGB, 8, 3),
    TIFFCase("TIFFRGB16", TIFFColor::RGB, 16, 3),
    TIFFCase("TIFFRGBA8", TIFFColor::RGBA, 8, 4),
    JPEGXRCase("JPEGXRGray", 1),
    JPEGXRCase("JPEGXRRGB", 3),
    JPEGXRCase("JPEGXRRGBA", 4),
};

void PrintTo(const ImageCase &c, std::ostream *os) {
    *os << c.label;
}

class ImageColors : public testing::TestWithParam<ImageCase> {};

// A page whose one path is filled by the image, each image pixel kCell units wide.
std::string ImagePage(const std::string &part, int width, int height) {
    const std::string x0 = std::to_string(kOrigin);
    const std::string x1 = std::to_string(kOrigin + width * kCell);
    const std::string y1 = std::to_string(kOrigin + height * kCell);
    const std::string viewport =
        x0 + "," + x0 + "," + std::to_string(width * kCell) + "," + std::to_string(height * kCell);
    return XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS, "<Path Data=\"M " + x0 + "," + x0 + " L " + x1 + "," + x0 + " " + x1 + "," + y1 +
                            " " + x0 + "," + y1 + " Z\"><Path.Fill><ImageBrush ImageSource=\"" + part +
                            "\" Viewbox=\"0,0," + std::to_string(width) + "," + std::to_string(height) +
                            "\" ViewboxUnits=\"Absolute\" Viewport=\"" + viewport +
                            "\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>");
}

void ConvertPage(const ScratchFolder &folder, const std::string &page,
                 const std::vector<std::pair<std::string, std::string>> &resources) {
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(page);
    document.resources = resources;
    XPSPackageBuilder::Package(document).WriteTo(folder.File("in.xps"));
    XPStoPDFConversionSettings settings;
    settings.sourceURL = folder.File("in.xps");
    settings.destinationURL = folder.File("out.pdf");
    settings.pdfImageCompression = 0;
    // Page units of 1/72 inch, so that pdftoppm at 96 dpi shows one XPS unit as one pixel.
    settings.resolution = 72;
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
}

} // namespace

TEST_P(ImageColors, EveryPixelReachesThePDFInItsColour) {
    const ImageCase &c = GetParam();
    constexpr int kWidth = 7;
    constexpr int kHeight = 5;
    Bytes rgba;
    const Bytes file = c.make(kWidth, kHeight, rgba);
    ASSERT_EQ(rgba.size(), size_t{kWidth * kHeight * 4});

    ScratchFolder folder;
    ConvertPage(folder, ImagePage(c.part, kWidth, kHeight),
                {{c.part, std::string(file.begin(), file.end())}});
    const Raster raster = Raster::Render(folder.File("out.pdf"), 1, RasterTool::Cairo);
    ASSERT_GT(raster.Width(), 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const RGB expected = OverWhite(rgba.data() + (y * kWidth + x) * 4);
            const RGB shown = raster.At(kOrigin + x * kCell + kCell / 2, kOrigin + y * kCell + kCell / 2);
            EXPECT_TRUE(Near(shown, expected, 4))
                << "pixel " << x << "," << y << ": " << shown << " instead of " << expected;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageColors, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImageCase> &info) { return info.param.label; });

// One orange palette entry, with and without a tRNS chunk, next to the same colour as RGB and RGBA.
TEST(ImageColors, OrangeStaysOrangeInEveryColourType) {
    const Bytes kOrange{255, 128, 0};
    const std::pair<const char *, Bytes> files[] = {
        {"/Resources/palette.png", SimplePNG(1, 1, 8, 3, {0, 0}, {PNGChunk("PLTE", kOrange)})},
        {"/Resources/alpha.png",
         SimplePNG(1, 1, 8, 3, {0, 0}, {PNGChunk("PLTE", kOrange), PNGChunk("tRNS", {255})})},
        {"/Resources/rgb.png", SimplePNG(1, 1, 8, 2, {0, 255, 128, 0})},
        {"/Resources/rgba.png", SimplePNG(1, 1, 8, 6, {0, 255, 128, 0, 255})},
    };
    std::string content;
    std::vector<std::pair<std::string, std::string>> resources;
    for (size_t i = 0; i < std::size(files); ++i) {
        const std::string x0 = std::to_string(20 + 60 * i);
        const std::string x1 = std::to_string(60 + 60 * i);
        content += "<Path Data=\"M " + x0 + ",20 L " + x1 + ",20 " + x1 + ",60 " + x0 +
                   ",60 Z\"><Path.Fill><ImageBrush ImageSource=\"" + files[i].first +
                   "\" Viewbox=\"0,0,1,1\" ViewboxUnits=\"Absolute\" Viewport=\"" + x0 +
                   ",20,40,40\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
        resources.emplace_back(files[i].first, std::string(files[i].second.begin(), files[i].second.end()));
    }
    ScratchFolder folder;
    ConvertPage(folder, XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content), resources);
    const Raster raster = Raster::Render(folder.File("out.pdf"));
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].first);
        EXPECT_EQ(raster.Count(25 + 60 * static_cast<int>(i), 25, 55 + 60 * static_cast<int>(i), 55,
                               RGB{255, 128, 0}, 2),
                  30 * 30);
    }
}
