#include "CairoTestSupport.h"

#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "image/XXPSImage.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using Pixel = std::array<int, 4>; // straight r, g, b, alpha

// An image of `width` x `height` RGB pixels; the samples are premultiplied as pixel maps hold them.
std::unique_ptr<XXPSImage> MakeImage(const char *name, int width, int height,
                                     const std::function<Pixel(int, int)> &pixel) {
    auto image = std::make_unique<XXPSImage>();
    image->m_Name = name;
    image->m_Width = width;
    image->m_Height = height;
    image->m_Pixmap = new XPixelMap(GetDeviceRGB(), width, height, nullptr);
    uint8_t *s = image->m_Pixmap->m_Samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, s += 4) {
            const Pixel p = pixel(x, y);
            for (int c = 0; c < 3; ++c)
                s[c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
            s[3] = static_cast<uint8_t>(p[3]);
        }
    return image;
}

// Left half red, right half blue, opaque.
std::unique_ptr<XXPSImage> HalvesImage(const char *name, int size = 20) {
    return MakeImage(name, size, size, [size](int x, int) {
        return x < size / 2 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 255};
    });
}

// Photo-like content, so that lossy encodings have something to do.
std::unique_ptr<XXPSImage> SmoothImage(const char *name, int alphaAt00 = 255) {
    return MakeImage(name, 40, 40, [alphaAt00](int x, int y) {
        return Pixel{x * 6, y * 6, 128, x == 0 && y == 0 ? alphaAt00 : 255};
    });
}

// The ctm that draws the image's unit square over the page box (x, y, size, size) in pixels.
XMatrix Placement(double x, double y, double size) {
    return XMatrix(XMatrix(size, 0, 0, size, x, y), kPageCtm);
}

std::vector<ListedImage> ImagesOfType(const std::string &pdf, const char *type) {
    std::vector<ListedImage> found;
    for (const ListedImage &image : ListImages(pdf))
        if (image.type == type)
            found.push_back(image);
    return found;
}

} // namespace

TEST(CairoImages, ImageFillsTheUnitSquareOfItsCtm) {
    CairoPDF pdf;
    auto image = HalvesImage("halves");
    pdf.Device().FillImage(*image, Placement(10, 10, 80), 0, 1);
    ASSERT_TRUE(FinishedCleanly(pdf));
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 50), kRed));
    EXPECT_TRUE(Near(raster.At(75, 50), kBlue));
    EXPECT_TRUE(Near(raster.At(5, 50), kWhite));
    EXPECT_TRUE(Near(raster.At(95, 95), kWhite));
}

TEST(CairoImages, PremultipliedSamplesAreNotPremultipliedAgain) {
    CairoPDF pdf;
    auto image = MakeImage("half red", 10, 10, [](int, int) { return Pixel{255, 0, 0, 128}; });
    pdf.Device().FillImage(*image, Placement(0, 0, 100), 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const RGB at = Raster::Render(pdf.Path()).At(50, 50);
    EXPECT_TRUE(Near(at, RGB{255, 127, 127}, 3)) << at;
}

TEST(CairoImages, PaintAlphaScalesTheImage) {
    CairoPDF pdf;
    auto image = HalvesImage("halves");
    pdf.Device().FillImage(*image, Placement(0, 0, 100), 0, 0.5);
    ASSERT_TRUE(pdf.Finish());
    const RGB at = Raster::Render(pdf.Path()).At(25, 50);
    EXPECT_TRUE(Near(at, RGB{255, 128, 128}, 3)) << at;
}

TEST(CairoImages, GrayAndCMYKImagesAreConverted) {
    CairoPDF pdf;
    XXPSImage gray;
    gray.m_Name = "gray";
    gray.m_Pixmap = new XPixelMap(GetDeviceGray(), 4, 4, nullptr);
    for (int i = 0; i < 16; ++i) {
        gray.m_Pixmap->m_Samples[i * 2] = 64;
        gray.m_Pixmap->m_Samples[i * 2 + 1] = 128; // 50 % of a plain 128
    }
    XXPSImage cmyk;
    cmyk.m_Name = "cmyk";
    cmyk.m_Pixmap = new XPixelMap(GetDeviceCMYK(), 4, 4, nullptr);
    for (int i = 0; i < 16; ++i) {
        uint8_t *p = cmyk.m_Pixmap->m_Samples + i * 5;
        p[0] = 255; // full cyan, opaque
        p[1] = p[2] = p[3] = 0;
        p[4] = 255;
    }
    pdf.Device().FillImage(gray, Placement(0, 0, 50), 0, 1);
    pdf.Device().FillImage(cmyk, Placement(50, 50, 50), 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 25), RGB{191, 191, 191}, 4)) << raster.At(25, 25);
    const RGB cyan = raster.At(75, 75);
    EXPECT_LT(cyan.r, 100) << cyan;
    EXPECT_GT(cyan.g, 100) << cyan;
    EXPECT_GT(cyan.b, 200) << cyan;
}

TEST(CairoImages, CompressionCodeChoosesTheEmbeddedEncoding) {
    struct Case {
        int32_t code;
        const char *encoding;
    };
    const Case cases[] = {{XDrawingContext::kImageRaw, "image"},
                          {XDrawingContext::kImageJPEG, "jpeg"},
                          {XDrawingContext::kImageJPEG2000, "jpx"},
                          {XDrawingContext::kImagePNG, "image"}};
    for (const Case &c : cases) {
        CairoPDF pdf;
        pdf.Device().SetImageCompression(c.code, 0.9);
        auto image = SmoothImage("smooth");
        pdf.Device().FillImage(*image, Placement(10, 10, 80), 0, 1);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const std::vector<ListedImage> images = ImagesOfType(pdf.Path(), "image");
        ASSERT_EQ(images.size(), 1u) << "code " << c.code;
        EXPECT_EQ(images[0].encoding, c.encoding) << "code " << c.code;
        EXPECT_EQ(images[0].width, 40);
        EXPECT_TRUE(ImagesOfType(pdf.Path(), "smask").empty());
        const RGB at = Raster::Render(pdf.Path()).At(50, 50);
        EXPECT_TRUE(Near(at, RGB{120, 120, 128}, 24)) << "code " << c.code << ": " << at;
    }
}

TEST(CairoImages, TranslucentImagesAndAlphaPaintsKeepExactSamples) {
    struct Case {
        int alphaAt00;
        double paintAlpha;
    };
    for (const Case &c : {Case{254, 1.0}, Case{255, 0.5}}) {
        CairoPDF pdf;
        pdf.Device().SetImageCompression(XDrawingContext::kImageJPEG, 0.9);
        auto image = SmoothImage("smooth", c.alphaAt00);
        pdf.Device().FillImage(*image, Placement(10, 10, 80), 0, c.paintAlpha);
        ASSERT_TRUE(pdf.Finish());
        const std::vector<ListedImage> images = ImagesOfType(pdf.Path(), "image");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].encoding, "image") << "alpha " << c.alphaAt00 << " paint " << c.paintAlpha;
    }
}

TEST(CairoImages, AnImageOnTenPagesIsEmbeddedOnce) {
    CairoPDF pdf;
    pdf.Device().SetImageCompression(XDrawingContext::kImageJPEG, 0.8);
    auto image = SmoothImage("shared");
    for (int page = 0; page < 10; ++page) {
        if (page > 0)
            pdf.NextPage();
        pdf.Device().FillImage(*image, Placement(10, 10, 80), 0, 1);
    }
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const std::vector<ListedImage> images = ImagesOfType(pdf.Path(), "image");
    ASSERT_EQ(images.size(), 10u);
    for (const ListedImage &listed : images) {
        EXPECT_EQ(listed.object, images[0].object);
        EXPECT_EQ(listed.encoding, "jpeg");
    }
}

TEST(CairoImages, ImagesBeyondTheKeptBytesAreEmbeddedAgainOnALaterPage) {
    CairoPDF pdf;
    auto first = SmoothImage("first"), second = SmoothImage("second");
    pdf.Device().FillImage(*first, Placement(10, 10, 40), 0, 1);
    pdf.Device().FillImage(*second, Placement(50, 10, 40), 0, 1);
    // Room for one 40 x 40 surface: the one drawn last stays.
    pdf.Device().TrimImageSurfaces(40 * 40 * 4);
    pdf.NextPage();
    pdf.Device().FillImage(*first, Placement(10, 10, 40), 0, 1);
    pdf.Device().FillImage(*second, Placement(50, 10, 40), 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const std::vector<ListedImage> images = ImagesOfType(pdf.Path(), "image");
    ASSERT_EQ(images.size(), 4u);
    EXPECT_NE(images[2].object, images[0].object);
    EXPECT_EQ(images[2].page, 2);
    EXPECT_EQ(images[3].object, images[1].object);
}

TEST(CairoImages, ImagesWithoutNameAreDrawnEachTime) {
    CairoPDF pdf;
    auto left = HalvesImage("");
    auto right = MakeImage("", 4, 4, [](int, int) { return Pixel{0, 255, 0, 255}; });
    pdf.Device().FillImage(*left, Placement(0, 0, 50), 0, 1);
    pdf.Device().FillImage(*right, Placement(50, 50, 50), 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(10, 25), kRed));
    EXPECT_TRUE(Near(raster.At(75, 75), kGreen));
}

TEST(CairoImages, ImageTileRepeatsTheImageWithoutMirroring) {
    struct Case {
        int32_t mode;
        RGB secondCell;
    };
    // Mode 0 paints one cell, modes 1 to 4 (the flips included) repeat it as it is.
    for (const Case &c : {Case{0, kWhite}, Case{1, kRed}, Case{4, kRed}}) {
        CairoPDF pdf;
        XCairoDrawingContext &device = pdf.Device();
        auto image = HalvesImage("halves", 10);
        // One cell is the image's 10 x 10 pixels, which span 20 page units.
        const XMatrix toPixels(0.5, 0, 0, 0.5, 0, 0);
        device.BeginTile({0, 0, 100, 100}, {0, 0, 10, 10}, kPageCtm, toPixels, c.mode, 10, 10, 1, 0);
        device.FillImage(*image, kPageCtm, 0, 1);
        device.EndTile();
        ASSERT_TRUE(FinishedCleanly(pdf));
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const Raster raster = Raster::Render(pdf.Path());
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        EXPECT_TRUE(Near(raster.At(5, 5), kRed));
        EXPECT_TRUE(Near(raster.At(15, 5), kBlue));
        EXPECT_TRUE(Near(raster.At(25, 5), c.secondCell)) << raster.At(25, 5);
        EXPECT_TRUE(Near(raster.At(25, 25), c.secondCell)) << raster.At(25, 25);
    }
}

TEST(CairoImages, ImageSmallerThanItsCellRepeatsWithTheCellAroundIt) {
    struct Case {
        double step;    // cell side in image pixels
        int secondCell; // where the second cell starts, in page units
    };
    for (const Case &c : {Case{15, 30}, Case{12.5, 25}}) {
        SCOPED_TRACE(c.step);
        CairoPDF pdf;
        XCairoDrawingContext &device = pdf.Device();
        auto image = HalvesImage("halves", 10);
        const XMatrix toPixels(0.5, 0, 0, 0.5, 0, 0);
        device.BeginTile({0, 0, 100, 100}, {0, 0, c.step, c.step}, kPageCtm, toPixels, 1, c.step, c.step, 1,
                         0);
        device.FillImage(*image, kPageCtm, 0, 1);
        device.EndTile();
        ASSERT_TRUE(FinishedCleanly(pdf));
        const Raster raster = Raster::Render(pdf.Path());
        EXPECT_TRUE(Near(raster.At(5, 5), kRed));
        EXPECT_TRUE(Near(raster.At(15, 5), kBlue));
        EXPECT_TRUE(Near(raster.At(c.secondCell - 3, 5), kWhite)) << raster.At(c.secondCell - 3, 5);
        EXPECT_TRUE(Near(raster.At(c.secondCell + 3, 5), kRed)) << raster.At(c.secondCell + 3, 5);
        EXPECT_TRUE(Near(raster.At(c.secondCell + 17, 5), kBlue)) << raster.At(c.secondCell + 17, 5);
        EXPECT_TRUE(Near(raster.At(5, c.secondCell - 3), kWhite)) << raster.At(5, c.secondCell - 3);
        EXPECT_TRUE(Near(raster.At(5, c.secondCell + 3), kRed)) << raster.At(5, c.secondCell + 3);
    }
}

TEST(CairoImages, EachOpacityInAnImageTileHasItsOwnSurface) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    auto image = HalvesImage("halves", 10);
    const XMatrix toPixels(0.2, 0, 0, 0.2, 0, 0);
    const double alphas[] = {0.5, 1.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        device.ClipPath(*RectanglePath(0, i * 30, 100, i * 30 + 30), nullptr, false, kPageCtm);
        device.BeginTile({0, 0, 100, 100}, {0, 0, 10, 10}, kPageCtm, toPixels, 1, 10, 10, 1, 0);
        device.FillImage(*image, kPageCtm, 0, alphas[i]);
        device.EndTile();
        device.PopClip();
    }
    // The same image outside tiles is not the fully transparent one of the last tile.
    device.FillImage(*image, Placement(0, 90, 10), 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(10, 15), RGB{255, 128, 128}, 3)) << raster.At(10, 15);
    EXPECT_TRUE(Near(raster.At(10, 45), kRed)) << raster.At(10, 45);
    EXPECT_TRUE(Near(raster.At(10, 75), kWhite)) << raster.At(10, 75);
    EXPECT_TRUE(Near(raster.At(2, 95), kRed)) << raster.At(2, 95);
}

TEST(CairoImages, ImagesWithoutPixelsDrawNothing) {
    CairoPDF pdf;
    XXPSImage empty;
    empty.m_Name = "empty";
    pdf.Device().FillImage(empty, Placement(0, 0, 100), 0, 1);
    XXPSImage alphaOnly;
    alphaOnly.m_Name = "alpha";
    alphaOnly.m_Pixmap = new XPixelMap(nullptr, 4, 4, nullptr);
    pdf.Device().FillImage(alphaOnly, Placement(0, 0, 100), 0, 1);
    auto image = HalvesImage("halves");
    pdf.Device().FillImage(*image, XMatrix(0, 0, 0, 0, 0, 0), 0, 1);
    ASSERT_TRUE(FinishedCleanly(pdf));
    EXPECT_TRUE(ListImages(pdf.Path()).empty());
}
