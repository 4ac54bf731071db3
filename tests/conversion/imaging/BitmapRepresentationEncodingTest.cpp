#include "imaging/BitmapRepresentationEncoding.h"

#include "FileBytes.h"
#include "ImageMagickReport.h"
#include "ImageToImageFixtures.h"
#include "ScratchFolder.h"
#include "kit/ImageFormats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ImageToImageFixtures;

namespace {

// A context whose source image is one 4 x 2 representation of `model` at 144 x 72 dots per inch.
void MakeSource(ImageConversionContext &context, ImageColorModel model = ImageColorModel::RGB) {
    InitImageConversionContext(context);
    auto rep = std::make_shared<KitImageRep>();
    rep->image.width = 4;
    rep->image.height = 2;
    rep->image.model = model;
    rep->image.resolutionX = 144;
    rep->image.resolutionY = 72;
    rep->image.Allocate();
    for (size_t i = 0; i < rep->image.samples.size(); ++i)
        rep->image.samples[i] = static_cast<uint8_t>(i * 20);
    auto image = std::make_shared<KitImage>();
    image->representations.push_back(rep);
    context.sourceImage = image;
}

} // namespace

TEST(EncodeFirstBitmapRepresentation, TheSourcesResolutionTakesTheBitmapRoad) {
    ScratchFolder folder;
    const struct {
        const char *name;
        int32_t format;
        bool fromSource;
        ImageColorModel model;
        const char *identified;
    } cases[] = {
        // The bitmap road: the representation's resolution, LZW TIFF, PNG without an alpha channel, CMYK
        // made RGB for GIF.
        {"lzw.tif", kImageFormatTIFF, true, ImageColorModel::RGB, "TIFF 144x72 LZW srgb"},
        {"cmyk.tif", kImageFormatTIFFCMYK, true, ImageColorModel::CMYK, "TIFF 144x72 LZW cmyk"},
        {"plain.png", kImageFormatPNG, true, ImageColorModel::RGB, "PNG 144x72 Zip srgb"},
        {"cmyk.gif", kImageFormatGIF, true, ImageColorModel::CMYK, "GIF 0x0 LZW srgb"},
        // Otherwise the image output: PNG always carries alpha, and no resolution was asked for.
        {"alpha.png", kImageFormatPNG, false, ImageColorModel::RGB, "PNG 0x0 Zip srgba"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageConversionContext context;
        MakeSource(context, c.model);
        context.imageFormat = c.format;
        context.resolutionFromSource = c.fromSource;
        std::vector<uint8_t> data;
        ASSERT_TRUE(EncodeFirstBitmapRepresentation(context, data));
        EXPECT_EQ(context.currentRepresentation, context.sourceImage->representations.front());
        EXPECT_EQ(context.resolutionX, c.fromSource ? 144 : 0);
        EXPECT_EQ(context.resolutionY, c.fromSource ? 72 : 0);
        WriteFileBytes(folder / c.name, std::span<const uint8_t>(data));
        EXPECT_EQ(Identify(folder / c.name, "%m %[fx:round(resolution.x)]x%[fx:round(resolution.y)] %C ") +
                      MagickChannels((folder / c.name).string()),
                  c.identified);
        EXPECT_EQ(Identify(folder / c.name, "%wx%h"), "4x2");
    }
}

TEST(EncodeFirstBitmapRepresentation, OtherFormatsAndMissingSources) {
    ScratchFolder folder;
    ImageConversionContext context;
    MakeSource(context);
    // PDF has no bitmap road: the image output writes it at the source's resolution, a 2 x 2 point page.
    context.imageFormat = kImageFormatPDF;
    context.resolutionFromSource = 1;
    std::vector<uint8_t> data;
    ASSERT_TRUE(EncodeFirstBitmapRepresentation(context, data));
    WriteFileBytes(folder / "page.pdf", std::span<const uint8_t>(data));
    EXPECT_NE(RunCommand("pdfinfo " + Quoted(folder / "page.pdf")).find("Page size:       2 x 2 pts"),
              std::string::npos);
    // JPEG on the bitmap road follows the quality.
    context.imageFormat = kImageFormatJPEG;
    context.quality = 0.05;
    std::vector<uint8_t> low, high;
    ASSERT_TRUE(EncodeFirstBitmapRepresentation(context, low));
    context.quality = 1;
    ASSERT_TRUE(EncodeFirstBitmapRepresentation(context, high));
    EXPECT_LT(low.size(), high.size());

    InitImageConversionContext(context);
    context.imageFormat = kImageFormatPNG;
    data.clear();
    EXPECT_FALSE(EncodeFirstBitmapRepresentation(context, data));
    context.sourceImage = std::make_shared<KitImage>();
    EXPECT_FALSE(EncodeFirstBitmapRepresentation(context, data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(context.currentRepresentation, nullptr);
}
