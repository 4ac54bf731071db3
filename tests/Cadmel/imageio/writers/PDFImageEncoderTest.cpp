/*
 * Writes small rasters as PDF through WriteImageFile with type "com.adobe.pdf". It checks the
 * files with qpdf (structure check, object dumps and decoded stream data) and by rendering pages
 * to pixels. The tests cover the three colour models, page size derived from resolution, alpha
 * carried as a soft mask, the eight EXIF orientations, and the fallback used when the resolution
 * is unusable.
 */
#include "imageio/ImageEncoder.h"
#include "imageio/WriteImageFile.h"

#include "PDFRaster.h"
#include "PDFTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file of the raster written through the encoder table, in the scratch folder.
std::string WritePDF(const ScratchFolder &folder, const std::string &name, const ImageRaster &raster,
                     const ImageProperties &properties = {}) {
    const std::string path = folder.File(name);
    // EXPECT rather than ASSERT, so the path is still returned when writing fails.
    EXPECT_TRUE(WriteImageFile(path, "com.adobe.pdf", raster, properties)) << name;
    return path;
}

// The decoded data of stream object `number`, as qpdf reads it.
std::string StreamData(const std::string &pdf, int number) {
    // --filtered-stream-data removes the stream's filters, so the result is the raw samples and
    // compares directly with the input bytes.
    return RunTool("qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data", pdf).output;
}

std::string Bytes(const std::vector<uint8_t> &samples) {
    return std::string(samples.begin(), samples.end());
}

} // namespace

// Page size in points is pixels*72/dpi: 3*72/144 = 1.5 wide and 2*72/36 = 4 tall. In every model
// the image is object 5, named Im0, without a soft mask.
TEST(PDFImageEncoder, EachColourModelKeepsEverySampleOnAPageOfItsSizeInPoints) {
    ScratchFolder folder;
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<uint8_t> gray = {0, 50, 100, 150, 200, 250};
    const std::vector<uint8_t> cmyk = {0, 0, 0,   0, 255, 0, 0, 0,   0, 255, 0, 0,
                                       0, 0, 255, 0, 0,   0, 0, 255, 1, 2,   3, 4};
    const struct {
        const char *name;
        ImageColorModel model;
        const std::vector<uint8_t> &samples;
        int channels;
        const char *space;
    } cases[] = {
        {"rgb.pdf", ImageColorModel::RGB, rgb, 3, "/DeviceRGB"},
        {"gray.pdf", ImageColorModel::Gray, gray, 1, "/DeviceGray"},
        {"cmyk.pdf", ImageColorModel::CMYK, cmyk, 4, "/DeviceCMYK"},
    };
    ImageProperties properties;
    properties.dpiWidth = 144;
    properties.dpiHeight = 36;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A 3×2 raster with 3×channels bytes per row.
        ImageRaster raster{3, 2, c.samples.data(), 3 * c.channels, ImageAlpha::None, c.model};
        const std::string pdf = WritePDF(folder, c.name, raster, properties);
        EXPECT_TRUE(QpdfCheckIsClean(pdf));
        const QpdfView view(pdf);
        EXPECT_EQ(view.Page(0).at("/MediaBox"), nlohmann::json::parse("[0, 0, 1.5, 4]"));
        EXPECT_EQ(view.Page(0).at("/Resources").at("/XObject").at("/Im0"), "5 0 R");
        const std::string image = RunTool("qpdf --show-object=5", pdf).output;
        EXPECT_NE(image.find("/ColorSpace " + std::string(c.space)), std::string::npos) << image;
        EXPECT_NE(image.find("/Width 3"), std::string::npos) << image;
        EXPECT_NE(image.find("/Height 2"), std::string::npos) << image;
        EXPECT_EQ(image.find("/SMask"), std::string::npos) << image;
        EXPECT_EQ(StreamData(pdf, 5), Bytes(c.samples));
    }
}

TEST(PDFImageEncoder, AlphaBecomesASoftMaskOverStraightColours) {
    ScratchFolder folder;
    // Red opaque, green half covered, blue transparent, premultiplied.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0};
    const ImageRaster raster{3, 1, rgba.data(), 12, ImageAlpha::PremultipliedLast};
    const std::string pdf = WritePDF(folder, "alpha.pdf", raster);
    EXPECT_TRUE(QpdfCheckIsClean(pdf));
    // The colour stream holds straight colours. The half-covered green 128 at alpha 128 becomes
    // 255, and the transparent blue stays 0.
    EXPECT_EQ(StreamData(pdf, 5), Bytes({255, 0, 0, 0, 255, 0, 0, 0, 0}));
    // Object 7 is the soft mask, holding each pixel's alpha.
    EXPECT_EQ(StreamData(pdf, 7), Bytes({255, 128, 0}));
    // On white: red, light green, white.
    const Raster page = Raster::Render(pdf, 1, RasterTool::Splash, 720);
    ASSERT_EQ(page.Width(), 30);
    EXPECT_TRUE(Near(page.At(5, 5), kRed));
    // Half-covered green over white is about (127, 255, 127).
    EXPECT_TRUE(Near(page.At(15, 5), {127, 255, 127}, 12)) << page.At(15, 5);
    EXPECT_TRUE(Near(page.At(25, 5), kWhite));
}

TEST(PDFImageEncoder, OrientationTurnsThePageAndTheImageUpright) {
    // Stored red, green over blue, black; each EXIF orientation shows them at its own corners (top left, top
    // right, bottom left, bottom right).
    ScratchFolder folder;
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    const ImageRaster raster{2, 2, rgb.data(), 6, ImageAlpha::None};
    const RGB R = kRed, G = kGreen, B = kBlue, K = kBlack;
    const struct {
        int orientation;
        RGB corners[4];
    } cases[] = {
        {1, {R, G, B, K}}, {2, {G, R, K, B}}, {3, {K, B, G, R}}, {4, {B, K, R, G}},
        {5, {R, B, G, K}}, {6, {B, R, K, G}}, {7, {K, G, B, R}}, {8, {G, K, R, B}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        ImageProperties properties;
        properties.orientation = c.orientation;
        const std::string pdf =
            WritePDF(folder, "turned" + std::to_string(c.orientation) + ".pdf", raster, properties);
        // A 2×2 image at the default 72 dpi is a 2-point page, 20×20 at 720 dpi. The four samples
        // are the centres of its quadrants.
        const Raster page = Raster::Render(pdf, 1, RasterTool::Splash, 720);
        ASSERT_EQ(page.Width(), 20);
        ASSERT_EQ(page.Height(), 20);
        EXPECT_EQ(page.At(5, 5), c.corners[0]);
        EXPECT_EQ(page.At(15, 5), c.corners[1]);
        EXPECT_EQ(page.At(5, 15), c.corners[2]);
        EXPECT_EQ(page.At(15, 15), c.corners[3]);
    }
    // A wide image turned a quarter stands on a tall page.
    const std::vector<uint8_t> wide(4 * 1 * 3, 0);
    ImageProperties quarter;
    // Orientation 6 turns the 4×1 image a quarter, so the page is 1 point wide and 4 tall.
    quarter.orientation = 6;
    const std::string pdf =
        WritePDF(folder, "wide.pdf", ImageRaster{4, 1, wide.data(), 12, ImageAlpha::None}, quarter);
    EXPECT_EQ(QpdfView(pdf).Page(0).at("/MediaBox"), nlohmann::json::parse("[0, 0, 1, 4]"));
}

TEST(PDFImageEncoder, UnusableResolutionsFallBackToSeventyTwoDotsPerInch) {
    ScratchFolder folder;
    const std::vector<uint8_t> gray(8, 128);
    const ImageRaster raster{4, 2, gray.data(), 4, ImageAlpha::None, ImageColorModel::Gray};
    // A tiny and a huge resolution would give absurd page sizes. Both must fall back to 72 dpi, a
    // 4×2-point page; the same file name is reused on each pass.
    for (const double dpi : {1e-300, 1e300}) {
        ImageProperties properties;
        properties.dpiWidth = properties.dpiHeight = dpi;
        const std::string pdf = WritePDF(folder, "dpi.pdf", raster, properties);
        EXPECT_TRUE(QpdfCheckIsClean(pdf));
        EXPECT_EQ(QpdfView(pdf).Page(0).at("/MediaBox"), nlohmann::json::parse("[0, 0, 4, 2]")) << dpi;
    }
}
