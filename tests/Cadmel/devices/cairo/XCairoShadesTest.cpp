#include "CairoTestSupport.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A two-stop RGB gradient from `from` to `to`, each stop {r, g, b, alpha}.
std::unique_ptr<XShade> Gradient(int32_t type, std::array<double, 4> from, std::array<double, 4> to,
                                 int32_t spread = XShade::kSpreadPad) {
    auto shade = std::make_unique<XShade>();
    GetDeviceRGB()->Retain();
    shade->m_ColorSpace = GetDeviceRGB();
    shade->m_Type = type;
    shade->m_Spread = spread;
    const double stops[] = {0, from[0], from[1], from[2], from[3], 1, to[0], to[1], to[2], to[3]};
    shade->SetStops(stops, 2);
    return shade;
}

constexpr std::array<double, 4> kRedStop{1, 0, 0, 1};
constexpr std::array<double, 4> kBlueStop{0, 0, 1, 1};

} // namespace

TEST(CairoShades, LinearGradientRunsAlongItsAxis) {
    CairoPDF pdf;
    auto shade = Gradient(XShade::kLinear, kRedStop, kBlueStop);
    shade->SetGeometry(0, 0, 0, 100, 0, 0);
    pdf.Device().FillShade(*shade, kPageCtm, 0, 1);
    EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(1, 50), kRed, 10)) << raster.At(1, 50);
    EXPECT_TRUE(Near(raster.At(98, 50), kBlue, 10)) << raster.At(98, 50);
    EXPECT_TRUE(Near(raster.At(50, 10), RGB{128, 0, 128}, 10)) << raster.At(50, 10);
    EXPECT_EQ(raster.At(50, 10), raster.At(50, 90));
}

TEST(CairoShades, SpreadDecidesWhatLiesBeforeTheAxis) {
    struct Case {
        int32_t spread;
        RGB expected;
    };
    const Case cases[] = {
        {XShade::kSpreadPad, kRed},
        {0, kWhite},
        {XShade::kSpreadRepeat, RGB{191, 0, 64}},
        {XShade::kSpreadReflect, RGB{64, 0, 191}},
    };
    for (const Case &c : cases) {
        CairoPDF pdf;
        auto shade = Gradient(XShade::kLinear, kRedStop, kBlueStop, c.spread);
        shade->SetGeometry(40, 0, 0, 60, 0, 0);
        pdf.Device().FillShade(*shade, kPageCtm, 0, 1);
        ASSERT_TRUE(pdf.Finish());
        const RGB at = Raster::Render(pdf.Path()).At(25, 50);
        EXPECT_TRUE(Near(at, c.expected, 12)) << "spread " << c.spread << ": " << at;
    }
}

TEST(CairoShades, RadialGradientRunsFromItsCentre) {
    CairoPDF pdf;
    auto shade = Gradient(XShade::kRadial, kRedStop, kBlueStop);
    shade->SetGeometry(50, 50, 0, 50, 50, 40);
    pdf.Device().FillShade(*shade, kPageCtm, 0, 1);
    ASSERT_TRUE(pdf.Finish());
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_TRUE(Near(raster.At(50, 50), kRed, 12)) << raster.At(50, 50);
    EXPECT_TRUE(Near(raster.At(95, 50), kBlue, 12)) << raster.At(95, 50);
    EXPECT_TRUE(Near(raster.At(70, 50), RGB{128, 0, 128}, 12)) << raster.At(70, 50);
}

TEST(CairoShades, StopAlphaTimesPaintAlphaAndStopColoursInOtherSpaces) {
    CairoPDF pdf;
    XShade shade;
    GetDeviceGray()->Retain();
    shade.m_ColorSpace = GetDeviceGray();
    const double stops[] = {0, 0.0, 0.5, 1, 0.0, 0.5};
    shade.SetStops(stops, 2);
    shade.SetGeometry(0, 0, 0, 100, 0, 0);
    pdf.Device().FillShade(shade, kPageCtm, 0, 0.5);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(Near(Raster::Render(pdf.Path()).At(50, 50), RGB{191, 191, 191}, 4));
}

TEST(CairoShades, MeshesAndFunctionsDrawNothing) {
    for (int32_t type : {XShade::kFreeFormMesh, XShade::kCoonsMesh, XShade::kFunctionBased}) {
        CairoPDF pdf;
        auto shade = Gradient(type, kRedStop, kBlueStop);
        pdf.Device().FillShade(*shade, kPageCtm, 0, 1);
        EXPECT_EQ(pdf.Device().Status(), CAIRO_STATUS_SUCCESS);
        ASSERT_TRUE(pdf.Finish());
        EXPECT_EQ(Raster::Render(pdf.Path()).Count(0, 0, 100, 100, kWhite), kPagePixels * kPagePixels);
    }
}

TEST(CairoShades, StrokeWithAGradientFollowsTheStrokeClipPath) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    const auto line = LinePath(10, 50, 90, 50);
    XStrokeState stroke;
    stroke.m_LineWidth = 10;
    device.ClipStrokePath(*line, nullptr, stroke, kPageCtm);
    auto shade = Gradient(XShade::kLinear, kRedStop, kRedStop);
    shade->SetGeometry(0, 0, 0, 1, 0, 0);
    // The gradient's own space is five times larger; the stroke keeps the clip's width.
    device.FillShade(*shade, XMatrix(XMatrix(5, 0, 0, 5, 0, 0), kPageCtm), 1, 1);
    device.PopClip();
    ASSERT_TRUE(FinishedCleanly(pdf));
    const Raster raster = Raster::Render(pdf.Path());
    EXPECT_EQ(raster.Count(12, 46, 88, 54, kRed), 76 * 8);
    EXPECT_TRUE(Near(raster.At(50, 40), kWhite));
    EXPECT_TRUE(Near(raster.At(50, 60), kWhite));
}

TEST(CairoShades, StrokeClipSetsTheMiterJoinButNotTheLimit) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    XPath corner;
    corner.MoveTo(10, 90);
    corner.LineTo(50, 10);
    corner.LineTo(90, 90);
    XStrokeState stroke;
    stroke.m_LineWidth = 4;
    stroke.m_LineJoin = XStrokeState::kJoinMiterOrBevel;
    stroke.m_MiterLimit = 4;
    device.ClipStrokePath(corner, nullptr, stroke, kPageCtm);
    auto shade = Gradient(XShade::kLinear, kRedStop, kBlueStop);
    shade->SetGeometry(0, 0, 0, 100, 0, 0);
    device.FillShade(*shade, kPageCtm, 1, 1);
    device.PopClip();
    ASSERT_TRUE(pdf.Finish());
    const std::string content = UncompressedPDF(pdf.Path());
    EXPECT_NE(content.find("\n0 j\n"), std::string::npos);
    EXPECT_EQ(content.find("4 M"), std::string::npos);
}
