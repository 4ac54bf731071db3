#include "CairoTestSupport.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "image/XXPSImage.h"
#include "pixmap/XPixelMap.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr XRect kPageBox{0, 0, 100, 100};

// A horizontal black gradient from opaque at x = 0 to transparent at x = 100.
std::unique_ptr<XShade> FadingShade() {
    auto shade = std::make_unique<XShade>();
    GetDeviceRGB()->Retain();
    shade->m_ColorSpace = GetDeviceRGB();
    const double stops[] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    shade->SetStops(stops, 2);
    shade->SetGeometry(0, 0, 0, 100, 0, 0);
    return shade;
}

// A 10 x 10 image whose left half is opaque red and right half transparent.
std::unique_ptr<XXPSImage> HalfOpaqueImage() {
    auto image = std::make_unique<XXPSImage>();
    image->m_Name = "half opaque";
    image->m_Pixmap = new XPixelMap(GetDeviceRGB(), 10, 10, nullptr);
    for (int i = 0; i < 100; ++i) {
        uint8_t *p = image->m_Pixmap->m_Samples + i * 4;
        const bool left = i % 10 < 5;
        p[0] = left ? 255 : 0;
        p[1] = p[2] = 0;
        p[3] = left ? 255 : 0;
    }
    return image;
}

} // namespace

TEST(CairoMasks, GradientMaskFadesTheContent) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.BeginMask(kPageBox, false, nullptr, {}, XDrawingContext::kMaskLinearGradient);
    device.FillShade(*FadingShade(), kPageCtm, 0, 1);
    device.EndMask();
    Fill(device, *RectanglePath(0, 0, 100, 100), kRedRGB);
    device.PopMask();
    ASSERT_TRUE(FinishedCleanly(pdf));
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(1, 50), kRed, 10)) << raster.At(1, 50);
    EXPECT_TRUE(Near(raster.At(50, 50), RGB{255, 128, 128}, 10)) << raster.At(50, 50);
    EXPECT_TRUE(Near(raster.At(98, 50), kWhite, 10)) << raster.At(98, 50);
}

TEST(CairoMasks, SolidMaskTakesTheBackdropAlpha) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    const double backdrop[] = {1, 1, 1, 0.5};
    device.BeginMask(kPageBox, false, GetDeviceRGB(), backdrop, XDrawingContext::kMaskSolidColor);
    device.EndMask();
    Fill(device, *RectanglePath(0, 0, 100, 100), kRedRGB);
    device.PopMask();
    EXPECT_EQ(device.StateDepth(), 0);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(Near(Raster::Render(pdf.Path()).At(50, 50), RGB{255, 128, 128}, 3));
}

TEST(CairoMasks, NestedMasksMultiply) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.BeginMask(kPageBox, false, nullptr, {}, XDrawingContext::kMaskVisual);
    Fill(device, *RectanglePath(0, 0, 50, 100), kRedRGB);
    device.EndMask();
    device.BeginMask(kPageBox, false, nullptr, {}, XDrawingContext::kMaskVisual);
    Fill(device, *RectanglePath(0, 0, 100, 50), kRedRGB);
    device.EndMask();
    Fill(device, *RectanglePath(0, 0, 100, 100), kBlueRGB);
    device.PopMask();
    device.PopMask();
    ASSERT_TRUE(FinishedCleanly(pdf));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 25), kBlue));
    EXPECT_TRUE(Near(raster.At(75, 25), kWhite));
    EXPECT_TRUE(Near(raster.At(25, 75), kWhite));
    EXPECT_TRUE(Near(raster.At(75, 75), kWhite));
}

TEST(CairoMasks, ImageBrushMaskIsDrawnThroughAnImageTile) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    pdf.Device().SetImageCompression(XDrawingContext::kImageJPEG, 0.5);
    auto image = HalfOpaqueImage();
    device.BeginMask(kPageBox, false, nullptr, {}, XDrawingContext::kMaskImage);
    device.BeginTile(kPageBox, {0, 0, 100, 100}, kPageCtm, XMatrix(0.1, 0, 0, 0.1, 0, 0), 0, 100, 100, 1, 0);
    device.FillImage(*image, kPageCtm, 0, 1);
    device.EndTile();
    device.EndMask();
    Fill(device, *RectanglePath(0, 0, 100, 100), kBlueRGB);
    device.PopMask();
    EXPECT_EQ(device.StateDepth(), 0);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(25, 50), kBlue));
    EXPECT_TRUE(Near(raster.At(75, 50), kWhite));
}

TEST(CairoMasks, ImageTileInAMaskWithoutItsImageIsReported) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.BeginMask(kPageBox, false, nullptr, {}, XDrawingContext::kMaskImage);
    device.BeginTile(kPageBox, kPageBox, kPageCtm, XMatrix(), 1, 100, 100, 1, 0);
    testing::internal::CaptureStdout();
    device.EndTile();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tiling pattern is not created\n");
    device.EndMask();
    device.PopMask();
    ASSERT_TRUE(FinishedCleanly(pdf));
}

TEST(CairoMasks, GroupIsPaintedOnceWhateverPathIsLeftOver) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.BeginGroup(kPageBox, 0, 0, 0, 1);
    Fill(device, *RectanglePath(20, 20, 80, 80), kRedRGB, 0.5);
    // A clip keeps its path current, so a path is left over when the group ends.
    device.ClipPath(*RectanglePath(20, 20, 80, 80), nullptr, false, kPageCtm);
    device.PopClip();
    device.EndGroup();
    EXPECT_EQ(device.StateDepth(), 0);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(50, 50), RGB{255, 128, 128}, 3)) << raster.At(50, 50);
    EXPECT_TRUE(Near(raster.At(10, 10), kWhite));
}

TEST(CairoMasks, CellTileRepeatsItsView) {
    struct Case {
        int32_t mode;
        bool repeated;
    };
    for (const Case &c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
        CairoPDF pdf;
        XCairoDrawingContext &device = pdf.Device();
        device.BeginTile(kPageBox, {0, 0, 20, 20}, kPageCtm, kPageCtm, c.mode, 20, 20, 0, 0);
        Fill(device, *RectanglePath(0, 0, 10, 10), kRedRGB);
        device.EndTile();
        ASSERT_TRUE(FinishedCleanly(pdf));
        EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
        const Raster raster = Raster::Render(pdf.Path());
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        EXPECT_TRUE(Near(raster.At(5, 5), kRed));
        EXPECT_TRUE(Near(raster.At(15, 5), kWhite));
        const RGB repeat = c.repeated ? kRed : kWhite;
        EXPECT_TRUE(Near(raster.At(25, 5), repeat)) << raster.At(25, 5);
        EXPECT_TRUE(Near(raster.At(45, 65), repeat)) << raster.At(45, 65);
        EXPECT_TRUE(Near(raster.At(55, 55), kWhite));
    }
}

TEST(CairoMasks, CellTileOfAFractionalSizeRepeatsByItsSize) {
    // Cells of 10.5 page units, red in their left half: the ninth starts at 84.
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.BeginTile(kPageBox, {0, 0, 10.5, 10.5}, kPageCtm, kPageCtm, 1, 10.5, 10.5, 0, 0);
    Fill(device, *RectanglePath(0, 0, 5.25, 10.5), kRedRGB);
    device.EndTile();
    ASSERT_TRUE(FinishedCleanly(pdf));
    // cairo's rendering: poppler's Splash rounds the period of every pattern to whole pixels.
    const Raster raster = Raster::Render(pdf.Path(), 1, RasterTool::Cairo);
    for (const int start : {0, 42, 84}) {
        SCOPED_TRACE(start);
        EXPECT_TRUE(Near(raster.At(start + 1, 1), kRed, 24)) << raster.At(start + 1, 1);
        EXPECT_TRUE(Near(raster.At(start + 3, start + 3), kRed, 24)) << raster.At(start + 3, start + 3);
        EXPECT_TRUE(Near(raster.At(start + 7, 1), kWhite, 24)) << raster.At(start + 7, 1);
    }
}

TEST(CairoMasks, CellTileIsDrawnInsideTheElementClipOnly) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.ClipPath(*RectanglePath(0, 0, 50, 100), nullptr, false, kPageCtm);
    device.BeginTile(kPageBox, {0, 0, 20, 20}, kPageCtm, kPageCtm, 1, 20, 20, 0, 0);
    Fill(device, *RectanglePath(0, 0, 20, 20), kRedRGB);
    device.EndTile();
    device.PopClip();
    EXPECT_EQ(device.StateDepth(), 0);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(45, 50), kRed));
    EXPECT_TRUE(Near(raster.At(55, 50), kWhite));
}

TEST(CairoMasks, StrokedCellTilePaintsTheStrokeOnly) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    const auto line = LinePath(10, 50, 90, 50);
    XStrokeState stroke;
    stroke.m_LineWidth = 6;
    device.ClipStrokePath(*line, nullptr, stroke, kPageCtm);
    device.BeginTile(kPageBox, {0, 0, 20, 20}, kPageCtm, kPageCtm, 1, 20, 20, 0, 1);
    Fill(device, *RectanglePath(0, 0, 20, 20), kRedRGB);
    device.EndTile();
    device.PopClip();
    ASSERT_TRUE(FinishedCleanly(pdf));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_EQ(raster.Count(12, 48, 88, 52, kRed), 76 * 4);
    EXPECT_TRUE(Near(raster.At(50, 40), kWhite));
    EXPECT_TRUE(Near(raster.At(50, 60), kWhite));
}

TEST(CairoMasks, TileWithAnUnusableMatrixDrawsNothing) {
    for (const XMatrix &singular : {XMatrix(0, 0, 0, 0, 0, 0), XMatrix(1, 1, 1, 1, 0, 0)}) {
        for (int pass = 0; pass < 2; ++pass) {
            CairoPDF pdf;
            XCairoDrawingContext &device = pdf.Device();
            const XMatrix &ctm = pass == 0 ? singular : kPageCtm;
            const XMatrix &tileMatrix = pass == 0 ? kPageCtm : singular;
            device.BeginTile(kPageBox, {0, 0, 20, 20}, ctm, tileMatrix, 1, 20, 20, 0, 0);
            Fill(device, *RectanglePath(0, 0, 20, 20), kRedRGB);
            device.EndTile();
            ASSERT_TRUE(FinishedCleanly(pdf));
            EXPECT_EQ(Raster::Render(pdf.Path()).Count(0, 0, 100, 100, kRed, 60), 0);
        }
    }
}

TEST(CairoMasks, ClosingWhatIsNotOpenIsIgnored) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    device.EndTile();
    device.EndMask();
    device.PopMask();
    device.EndGroup();
    Fill(device, *RectanglePath(0, 0, 100, 100), kRedRGB);
    ASSERT_TRUE(FinishedCleanly(pdf));
    EXPECT_TRUE(Near(Raster::Render(pdf.Path()).At(50, 50), kRed));
}
