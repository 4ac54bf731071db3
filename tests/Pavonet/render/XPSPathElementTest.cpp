/*
 * Tests for drawing a single Path element through RenderContent, compared line by line against the
 * recording device's log. They cover the save, fill, stroke and restore order, and how stroke
 * attributes map to caps, join, miter, dashes and phase. They also cover opacity clamping, opacity
 * masks of solid and painted brushes, and brush paints clipped to the geometry. Further cases draw
 * nothing: a missing Data, a non-invertible or overflowing transform, and a NaN thickness. The
 * shared constants hold log fragments that recur in several expectations.
 */
#include "RenderFixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using RenderFixtures::Inner;
using RenderFixtures::RenderContent;

namespace {

using Lines = std::vector<std::string>;

const std::string kIdentity = "ctm=[1 0 0 1 0 0]";
const std::string kTriangle = "path=M 10 10 L 30 10 L 30 20 Z";
// The default stroke state with width 2: three flat caps (0), join 3, miter 10, and no dashes.
const std::string kSolidStroke = "caps=[0 0 0] join=3 width=2 miter=10 dashes=[] phase=0";

} // namespace

// The fill comes before the stroke, and both sit between the element's own SaveState and
// RestoreState inside the page clip. #FF0000 maps to DeviceRGB [1 0 0].
TEST(PathElement, FillThenStrokeInsideTheElementsSavedState) {
    const auto rendered = RenderContent(
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#FF0000" Stroke="#0000FF" StrokeThickness="2"/>)");
    EXPECT_EQ(rendered.code, 0);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(rendered.log,
              (Lines{
                  "ClipPath scissor=none evenodd=1 " + kIdentity + " path=M 0 0 L 100 0 L 100 200 L 0 200 Z",
                  "SaveState",
                  "FillPath evenodd=1 " + kIdentity + " cs=DeviceRGB color=[1 0 0] alpha=1 " + kTriangle,
                  "StrokePath " + kSolidStroke + " " + kIdentity + " cs=DeviceRGB color=[0 0 1] alpha=1 " +
                      kTriangle,
                  "RestoreState",
                  "PopClip",
                  "PageEnd",
              }));
}

// The element's state is still saved and restored, but there is no geometry to paint.
TEST(PathElement, WithoutDataOnlySavesAndRestores) {
    EXPECT_EQ(Inner(RenderContent(R"(<Path Fill="#FF0000"/>)")), (Lines{"SaveState", "RestoreState"}));
}

// A thickness that does not parse ("abc") is handled like 0 or -3: the log holds save, fill and
// restore only.
TEST(PathElement, ZeroOrNegativeThicknessFillsWithoutStroking) {
    for (const char *thickness : {"0", "-3", "abc"}) {
        const auto inner = Inner(RenderContent(
            std::string(
                R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#FF0000" Stroke="#0000FF" StrokeThickness=")") +
            thickness + "\"/>"));
        ASSERT_EQ(inner.size(), 3u) << thickness;
        EXPECT_TRUE(inner[1].starts_with("FillPath")) << thickness;
    }
}

// Mappings seen below: caps Round 1, Square 2, Triangle 3; joins Round 1, Bevel 2, default 3.
// Values are case-sensitive, so "round" keeps the default. A miter below 1 becomes 1. Dashes and
// offset are multiplied by the thickness, so "1 2.5" at width 2 gives [2 5] and offset 0.5 gives
// phase 1. An empty, negative, all-zero or overflowing dash list drops dashing, and so does an
// offset without a dash array.
TEST(PathElement, StrokeAttributesBecomeTheStrokeState) {
    struct Case {
        std::string attributes;
        std::string state;
    };
    const Case cases[] = {
        {"", "caps=[0 0 0] join=3 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeStartLineCap="Round" StrokeEndLineCap="Square" StrokeDashCap="Triangle")",
         "caps=[1 2 3] join=3 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeStartLineCap="round" StrokeLineJoin="Bevel")",
         "caps=[0 0 0] join=2 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeLineJoin="Round" StrokeMiterLimit="4.5")",
         "caps=[0 0 0] join=1 width=1 miter=4.5 dashes=[] phase=0"},
        {R"(StrokeMiterLimit="0.25")", "caps=[0 0 0] join=3 width=1 miter=1 dashes=[] phase=0"},
        {R"(StrokeThickness="2" StrokeDashArray="1 2.5" StrokeDashOffset="0.5")",
         "caps=[0 0 0] join=3 width=2 miter=10 dashes=[2 5] phase=1"},
        {R"(StrokeThickness="2" StrokeDashArray="  3   1,5 ")",
         "caps=[0 0 0] join=3 width=2 miter=10 dashes=[6 2] phase=0"},
        {R"(StrokeDashOffset="3")", "caps=[0 0 0] join=3 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeDashArray="")", "caps=[0 0 0] join=3 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeDashArray="2 -1")", "caps=[0 0 0] join=3 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeDashArray="0 0")", "caps=[0 0 0] join=3 width=1 miter=10 dashes=[] phase=0"},
        {R"(StrokeDashArray="0 2")", "caps=[0 0 0] join=3 width=1 miter=10 dashes=[0 2] phase=0"},
        {R"(StrokeThickness="1e300" StrokeDashArray="1e300 1")",
         "caps=[0 0 0] join=3 width=" + XRecordingDrawingContext::FormatNumber(1e300) +
             " miter=10 dashes=[] phase=0"},
        {R"(StrokeThickness="nan" StrokeMiterLimit="inf")",
         "caps=[0 0 0] join=3 width=0 miter=1 dashes=[] phase=0"},
    };
    for (const Case &c : cases) {
        const auto inner =
            Inner(RenderContent(R"(<Path Data="M 10,10 L 30,10" Stroke="#000000" )" + c.attributes + "/>"));
        // A NaN thickness is expected to draw nothing, leaving only save and restore.
        if (c.attributes.find("nan") != std::string::npos) {
            EXPECT_EQ(inner, (Lines{"SaveState", "RestoreState"})) << c.attributes;
            continue;
        }
        ASSERT_EQ(inner.size(), 3u) << c.attributes;
        // Only the stroke-state part before " ctm=" is compared.
        EXPECT_EQ(inner[1].substr(0, inner[1].find(" ctm=")), "StrokePath " + c.state) << c.attributes;
    }
}

// The locale is restored before any assertion, so a failing ASSERT cannot leave the process in the
// comma-decimal locale. The test is skipped where that locale is missing.
TEST(PathElement, NumbersIgnoreTheProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no decimal-comma locale";
    const auto inner = Inner(RenderContent(
        R"(<Path Data="M 0.5,0.5 L 10.25,0.5" Stroke="#000000" StrokeThickness="1.5" Opacity="0.5"/>)"));
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[1], "StrokePath caps=[0 0 0] join=3 width=1.5 miter=10 dashes=[] phase=0 " + kIdentity +
                            " cs=DeviceRGB color=[0 0 0] alpha=0.5 path=M 0.5 0.5 L 10.25 0.5");
}

// The alpha is the mask's Opacity times its colour's alpha byte: 0.5 * 128 / 255 ≈ 0.251. No
// BeginMask or PopMask is logged.
TEST(PathElement, SolidColorBrushMaskScalesTheColoursWithoutMaskOperations) {
    const auto inner =
        Inner(RenderContent(R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#FF0000">)"
                            R"(<Path.OpacityMask><SolidColorBrush Opacity="0.5" Color="#80000000"/>)"
                            R"(</Path.OpacityMask></Path>)"));
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[1], "FillPath evenodd=1 " + kIdentity + " cs=DeviceRGB color=[1 0 0] alpha=" +
                            XRecordingDrawingContext::FormatNumber(0.5 * 128 / 255.0) + " " + kTriangle);
}

// The mask bounds equal the fill geometry bounds [10 10 30 20]. The mask's image content is drawn
// clipped to the fill path, and the masked fill follows before PopMask.
TEST(PathElement, PaintedMaskIsDrawnThroughTheFillGeometry) {
    const auto rendered =
        RenderContent(R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#FF0000">)"
                      R"(<Path.OpacityMask><ImageBrush ImageSource="a.png"/></Path.OpacityMask></Path>)");
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(Inner(rendered),
              (Lines{
                  "SaveState",
                  "BeginMask bounds=[10 10 30 20] luminosity=0 cs=none backdrop=[] kind=1",
                  "ClipPath scissor=none evenodd=1 " + kIdentity + " " + kTriangle,
                  "PopClip",
                  "EndMask",
                  "FillPath evenodd=1 " + kIdentity + " cs=DeviceRGB color=[1 0 0] alpha=1 " + kTriangle,
                  "PopMask",
                  "RestoreState",
              }));
}

// A Canvas as mask is neither a solid nor a painted brush, so only save, fill and restore are
// logged.
TEST(PathElement, MaskOfAnUnknownKindIsIgnored) {
    const auto inner = Inner(RenderContent(R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#FF0000">)"
                                           R"(<Path.OpacityMask><Canvas/></Path.OpacityMask></Path>)"));
    EXPECT_EQ(inner.size(), 3u);
}

// F1 selects nonzero filling, so evenodd=0. The Fill colour is drawn and then the gradient brush
// is clipped to the same path. The stroke has only an ImageBrush, so it becomes a ClipStrokePath
// with the width-2 stroke state.
TEST(PathElement, BrushFillAndStrokeAreClippedToTheGeometry) {
    const auto inner = Inner(RenderContent(
        R"(<Path Data="F1 M 10,10 L 30,10 30,20 Z" Fill="#FF0000" StrokeThickness="2">)"
        R"(<Path.Fill><LinearGradientBrush/></Path.Fill><Path.Stroke><ImageBrush/></Path.Stroke></Path>)"));
    EXPECT_EQ(inner,
              (Lines{
                  "SaveState",
                  "FillPath evenodd=0 " + kIdentity + " cs=DeviceRGB color=[1 0 0] alpha=1 " + kTriangle,
                  "ClipPath scissor=none evenodd=0 " + kIdentity + " " + kTriangle,
                  "PopClip",
                  "ClipStrokePath scissor=none " + kSolidStroke + " " + kIdentity + " " + kTriangle,
                  "PopClip",
                  "RestoreState",
              }));
}

// NonZero gives evenodd=0. The fill path holds only the closed, filled figure, while the stroke
// path holds both figures.
TEST(PathElement, PathGeometryStrokesFiguresThatAreNotFilled) {
    const auto inner = Inner(RenderContent(
        R"(<Path Stroke="#000000" Fill="#FF0000"><Path.Data><PathGeometry FillRule="NonZero">)"
        R"(<PathFigure StartPoint="10,10" IsClosed="true"><PolyLineSegment Points="30,10 30,20"/></PathFigure>)"
        R"(<PathFigure StartPoint="50,50" IsFilled="false"><PolyLineSegment Points="60,50"/></PathFigure>)"
        R"(</PathGeometry></Path.Data></Path>)"));
    ASSERT_EQ(inner.size(), 4u);
    EXPECT_EQ(inner[1],
              "FillPath evenodd=0 " + kIdentity + " cs=DeviceRGB color=[1 0 0] alpha=1 " + kTriangle);
    EXPECT_EQ(inner[2], "StrokePath caps=[0 0 0] join=3 width=1 miter=10 dashes=[] phase=0 " + kIdentity +
                            " cs=DeviceRGB color=[0 0 0] alpha=1 " + kTriangle + " M 50 50 L 60 50");
}

// The figures span 10..60 by 10..50, and with thickness 2 each side grows by 2, giving [8 8 62
// 52].
TEST(PathElement, MaskBoundsCoverStrokedFiguresThatAreNotFilled) {
    const auto inner = Inner(RenderContent(
        R"(<Path Stroke="#000000" Fill="#FF0000" StrokeThickness="2"><Path.Data><PathGeometry>)"
        R"(<PathFigure StartPoint="10,10"><PolyLineSegment Points="30,10 30,20"/></PathFigure>)"
        R"(<PathFigure StartPoint="50,50" IsFilled="false"><PolyLineSegment Points="60,50"/></PathFigure>)"
        R"(</PathGeometry></Path.Data><Path.OpacityMask><ImageBrush/></Path.OpacityMask></Path>)"));
    ASSERT_GE(inner.size(), 2u);
    EXPECT_EQ(inner[1], "BeginMask bounds=[8 8 62 52] luminosity=0 cs=none backdrop=[] kind=1");
}

// The outer canvas scale gives a determinant of 1e400, which no double can hold, so its path draws
// nothing. Each path transform is singular: 0 * 0 - 0 * 0 = 0, 1 * 4 - 2 * 2 = 0, or 1e300 * 1e300
// overflows. Each still saves and restores, and the log stays balanced.
TEST(PathElement, TransformsThatCannotBeInvertedDrawNothing) {
    for (const char *transform : {"0,0,0,0,5,5", "1,2,2,4,0,0", "1e300,0,0,1e300,0,0"}) {
        const auto rendered = RenderContent(
            std::string(R"(<Canvas RenderTransform="1e200,0,0,1e200,0,0">)") +
            R"(<Path Data="M 0,0 L 1,1" Stroke="#000000"/></Canvas>)" +
            R"(<Path Data="M 10,10 L 30,10" Stroke="#000000" RenderTransform=")" + transform + "\"/>");
        EXPECT_EQ(Inner(rendered), (Lines{"SaveState", "RestoreState", "SaveState", "RestoreState"}))
            << transform;
        EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    }
}

// A length of 1e308 scaled by 10 exceeds the largest double, so the bounds overflow and only save
// and restore are logged.
TEST(PathElement, BoundsThatOverflowDrawNothing) {
    const auto inner = Inner(RenderContent(
        R"(<Path Data="M 0,0 L 1e308,0" Stroke="#000000" StrokeThickness="1e308" RenderTransform="10,0,0,10,0,0"/>)"));
    EXPECT_EQ(inner, (Lines{"SaveState", "RestoreState"}));
}

// Values above 1 become 1, below 0 become 0, and a value that does not parse ("x") becomes 0.
TEST(PathElement, OpacityIsHeldBetweenZeroAndOne) {
    const std::pair<const char *, const char *> cases[] = {
        {"2", "1"}, {"-1", "0"}, {"0.25", "0.25"}, {"x", "0"}};
    for (const auto &[opacity, alpha] : cases) {
        const auto inner = Inner(
            RenderContent(std::string(R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#FF0000" Opacity=")") +
                          opacity + "\"/>"));
        ASSERT_EQ(inner.size(), 3u) << opacity;
        EXPECT_NE(inner[1].find(std::string(" alpha=") + alpha + " "), std::string::npos) << inner[1];
    }
}
