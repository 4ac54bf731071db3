/*
 * Tests how gradient brushes turn XPS markup into shade commands. Stop lists are checked directly
 * through ParseGradientStops, which sorts, clips and pads them to the range 0 to 1. Linear and
 * radial brushes are checked through the rendered log of a filled path, and the tests compare
 * whole "FillShade" lines. The helpers in the anonymous namespace build the markup and the
 * expected text that the tests share. The last test switches the process locale and puts it back
 * before asserting anything.
 */
#include "BrushFixtures.h"
#include "render/XPSRenderContext.h"
#include "render/XPSRenderInternal.h"
#include "resource/XResources.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace BrushFixtures;

namespace {

// The stops normalised from `markup` (the children of one element), as "offset r g b a" each.
Lines ReadStops(const std::string &markup) {
    // The markup is wrapped in one GradientStops element so that the children of that element are
    // the stops under test.
    XXMLDocument document;
    const std::string text = "<GradientStops>" + markup + "</GradientStops>";
    document.Parse(text.data(), text.size());
    // A fresh context per call, so no state carries over between cases.
    XPSRenderContext context;
    std::array<XPSGradientStop, kXPSGradientStopCapacity> stops;
    // ParseGradientStops fills at most the fixed-size array and returns how many entries it wrote,
    // so only the first `count` entries are read back below.
    const int32_t count = ParseGradientStops(context, "/", document.firstChild->firstChild, stops);
    Lines lines;
    for (int32_t i = 0; i < count; ++i) {
        const XPSGradientStop &s = stops[size_t(i)];
        lines.push_back(Number(s.offset) + " " + Number(s.red) + " " + Number(s.green) + " " +
                        Number(s.blue) + " " + Number(s.alpha));
    }
    return lines;
}

// Builds one GradientStop element with the offset and colour text inserted as given, without
// checks, so malformed values can be tested too.
std::string Stop(std::string_view offset, std::string_view color) {
    return R"(<GradientStop Offset=")" + std::string(offset) + R"(" Color=")" + std::string(color) + R"("/>)";
}

// Wraps stop markup in a LinearGradientBrush, with `attributes` placed verbatim in the opening
// tag.
std::string Linear(std::string_view attributes, std::string_view stops) {
    return R"(<LinearGradientBrush )" + std::string(attributes) + "><LinearGradientBrush.GradientStops>" +
           std::string(stops) + "</LinearGradientBrush.GradientStops></LinearGradientBrush>";
}

// Same as Linear but for a RadialGradientBrush, whose expected shade lines use type=1.
std::string Radial(std::string_view attributes, std::string_view stops) {
    return R"(<RadialGradientBrush )" + std::string(attributes) + "><RadialGradientBrush.GradientStops>" +
           std::string(stops) + "</RadialGradientBrush.GradientStops></RadialGradientBrush>";
}

// Two opaque stops, red at 0 and blue at 1. Most brush tests reuse them so that only the geometry,
// spread and matrices differ in the expected lines.
const std::string kRedToBlue = Stop("0", "#FF0000") + Stop("1", "#0000FF");
// What the shade of kRedToBlue carries after the recorder's own fields.
const std::string kRedToBlueStops = "stops=2 first=[0 1 0 0 1] last=[1 0 0 1 1]";
// The bounding box and colour space text that the recorder prints for this shade, shared by every
// expected FillShade line.
const std::string kRedToBlueDetail = "bbox=[1 1 -1 -1] cs=DeviceRGB";
// The stops and the sampled colour table as the recorder prints them. Red falls and blue rises
// across the entries, with alpha fixed at 1.
const std::string kRedToBlueTable = "allstops=[[0 1 0 0 1] [1 0 0 1 1]] function=1 table=[[1 0 0 1] [0.749 0 "
                                    "0.251 1] [0.498 0 0.502 1] [0 0 1 "
                                    "1]]";

} // namespace

// Each case gives stop markup and the expected "offset r g b a" lines after normalisation.
TEST(GradientStops, AreSortedTrimmedAndStretchedToTheUnitRange) {
    struct Case {
        std::string name;
        std::string markup;
        Lines stops;
    };
    // Worked example for the first case: red at -0.5 and green at 0.5 meet halfway at 0, giving
    // 0.5 0.5 0. Green at 0.5 and blue at 1.5 meet halfway at 1, giving 0 0.5 0.5.
    const Case cases[] = {
        {"ends outside the range are interpolated at 0 and 1",
         Stop("-0.5", "#FF0000") + Stop("0.5", "#00FF00") + Stop("1.5", "#0000FF"),
         {"0 0.5 0.5 0 1", "0.5 0 1 0 1", "1 0 0.5 0.5 1"}},
        {"only the last stop below 0 counts",
         Stop("-1", "#FFFFFF") + Stop("-0.5", "#FF0000") + Stop("0.5", "#00FF00") + Stop("1.5", "#0000FF"),
         {"0 0.5 0.5 0 1", "0.5 0 1 0 1", "1 0 0.5 0.5 1"}},
        {"stops after the first above 1 are dropped",
         Stop("0", "#FF0000") + Stop("2", "#0000FF") + Stop("3", "#00FF00"),
         {"0 1 0 0 1", "1 0.5 0 0.5 1"}},
        {"a single stop is flat", Stop("0.3", "#FF0000"), {"0 1 0 0 1", "1 1 0 0 1"}},
        {"inner ends gain copies at 0 and 1",
         Stop("0.2", "#FF0000") + Stop("0.8", "#0000FF"),
         {"0 1 0 0 1", "0.2 1 0 0 1", "0.8 0 0 1 1", "1 0 0 1 1"}},
        {"unsorted stops are sorted",
         Stop("1", "#0000FF") + Stop("0", "#FF0000") + Stop("0.5", "#00FF00"),
         {"0 1 0 0 1", "0.5 0 1 0 1", "1 0 0 1 1"}},
        {"equal offsets keep their order",
         Stop("0.5", "#FF0000") + Stop("0.5", "#0000FF"),
         {"0 1 0 0 1", "0.5 1 0 0 1", "0.5 0 0 1 1", "1 0 0 1 1"}},
        {"all below 0 keep the last colour",
         Stop("-2", "#FF0000") + Stop("-1", "#0000FF"),
         {"0 0 0 1 1", "1 0 0 1 1"}},
        {"all above 1 keep the first colour",
         Stop("3", "#0000FF") + Stop("2", "#FF0000"),
         {"0 1 0 0 1", "1 1 0 0 1"}},
        {"alpha is interpolated too",
         Stop("-1", "#00FF0000") + Stop("1", "#FFFF0000"),
         {"0 1 0 0 0.5", "1 1 0 0 1"}},
        {"no stop gives black to white", "", {"0 0 0 0 1", "1 1 1 1 1"}},
        {"incomplete stops and other elements are skipped",
         R"(<GradientStop Offset="0.5"/><GradientStop Color="#FF0000"/>)"
         R"(<Other Offset="0" Color="#00FF00"/>)" +
             Stop("0.5", "#0000FF"),
         {"0 0 0 1 1", "1 0 0 1 1"}},
        {"sc# colours arrive on the sRGB curve",
         Stop("0", "sc#0.5,0.5,0.5") + Stop("1", "sc#1,0,0,0"),
         {"0 0.735 0.735 0.735 1", "1 0 0 0 1"}},
    };
    // The case name is streamed into each failure so the failing case can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(ReadStops(c.markup), c.stops) << c.name;
}

// 300 stops at offsets 0.001 to 0.300 exceed what is read. The first 254 are kept, and the two
// padding stops at 0 and 1 bring the count to 256.
TEST(GradientStops, AtMost254AreReadFromTheMarkup) {
    std::string markup;
    // Pads the number to three digits so each offset is 0.00i, 0.0ii or 0.iii. All 300 offsets are
    // in order and every colour is red.
    for (int i = 1; i <= 300; ++i)
        markup += Stop("0." + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i), "#FF0000");
    const Lines stops = ReadStops(markup);
    ASSERT_EQ(stops.size(), 256u);
    EXPECT_EQ(stops[0], "0 1 0 0 1");
    EXPECT_EQ(stops[1], "0.001 1 0 0 1");
    // The last stop kept from the markup is the 254th, at 0.254. Stop 255 is the copy added at 1.
    EXPECT_EQ(stops[254], "0.254 1 0 0 1");
    EXPECT_EQ(stops[255], "1 1 0 0 1");
}

TEST(GradientStops, ProfileColoursAreConvertedToRGB) {
    // The gray ICC profile is read from the test resources. The test is skipped, not failed, if it
    // is absent.
    std::ifstream file(XResources::PathForResource("GenericGray", "icc"), std::ios::binary);
    if (!file)
        GTEST_SKIP() << "no gray profile";
    const std::string profile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A ContextColor value gives alpha first, then the gray channel. 0.5,1 becomes white at half
    // alpha, and 1,0 becomes opaque black.
    const auto rendered = RenderContent(FilledPath(Linear("", Stop("0", "ContextColor /gray.icc 0.5,1") +
                                                                  Stop("1", "ContextColor /gray.icc 1,0"))),
                                        {{"/gray.icc", profile}});
    EXPECT_EQ(rendered.code, 0);
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 3u);
    // Only the converted first and last stops are checked, within the FillShade line between the
    // clip push and pop.
    EXPECT_NE(inner[1].find("first=[0 1 1 1 0.5] last=[1 0 0 0 1]"), std::string::npos) << inner[1];
}

// A linear brush on a filled path records exactly a clip, one FillShade and a PopClip. Start and
// end points appear unchanged in the geometry.
TEST(LinearGradient, PaintsOneShadeThroughTheFillClip) {
    const auto rendered =
        RenderContent(FilledPath(Linear(R"(StartPoint="10,20" EndPoint="60,20")", kRedToBlue)));
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(Inner(rendered), (Lines{
                                   kPathClip,
                                   "FillShade type=0 matrix=[1 0 0 1 0 0] " + kRedToBlueStops +
                                       " ctm=[1 0 0 1 0 0] stroke=0 alpha=1 spread=1 extend=[1 1] " +
                                       kRedToBlueDetail + " geometry=[10 20 0 60 20 0] " + kRedToBlueTable,
                                   "PopClip",
                               }));
}

// The spread text is compared together with the geometry, because the defaults for both are
// checked here.
TEST(LinearGradient, SpreadMethodsAndDefaults) {
    struct Case {
        std::string attributes;
        std::string spreadAndGeometry;
    };
    // Pad, Repeat and Reflect map to spread 1, 2 and 3. Lowercase "reflect" is not recognised and
    // falls back to spread 1. With no points the geometry is 0,0 to 1,1. A single number gives x
    // with y 0, and a third coordinate is ignored.
    const Case cases[] = {
        {"", "spread=1 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 0]"},
        {R"(SpreadMethod="Pad")", "spread=1 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 0]"},
        {R"(SpreadMethod="Repeat")", "spread=2 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 0]"},
        {R"(SpreadMethod="Reflect")",
         "spread=3 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 0]"},
        {R"(SpreadMethod="reflect")",
         "spread=1 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 0]"},
        {R"(StartPoint="5" EndPoint="7,8,9")",
         "spread=1 extend=[1 1] " + kRedToBlueDetail + " geometry=[5 0 0 7 8 0]"},
    };
    for (const Case &c : cases) {
        const Lines inner = Inner(RenderContent(FilledPath(Linear(c.attributes, kRedToBlue))));
        ASSERT_EQ(inner.size(), 3u) << c.attributes;
        EXPECT_EQ(inner[1], "FillShade type=0 matrix=[1 0 0 1 0 0] " + kRedToBlueStops +
                                " ctm=[1 0 0 1 0 0] stroke=0 alpha=1 " + c.spreadAndGeometry + " " +
                                kRedToBlueTable)
            << c.attributes;
    }
}

// The stroke path and the brush each have Opacity 0.5, so the shade alpha is 0.5 times 0.5, which
// is 0.25.
TEST(LinearGradient, TransformOpacityAndStroke) {
    // The brush has both a Transform attribute with a translation of 100 and a Transform child
    // that scales by 2. Only the child's scale shows in the ctm.
    const auto rendered = RenderContent(
        R"(<Path Data="M 10,20 L 60,20" StrokeThickness="4" Opacity="0.5"><Path.Stroke>)" +
        std::string(R"(<LinearGradientBrush Opacity="0.5" Transform="1,0,0,1,100,0">)") +
        "<LinearGradientBrush.Transform><MatrixTransform "
        "Matrix=\"2,0,0,2,0,0\"/></LinearGradientBrush.Transform>"
        "<LinearGradientBrush.GradientStops>" +
        kRedToBlue + "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Stroke></Path>");
    EXPECT_EQ(rendered.code, 0);
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 3u);
    // A stroked path clips to its stroke outline rather than its fill.
    EXPECT_TRUE(inner[0].starts_with("ClipStrokePath")) << inner[0];
    EXPECT_EQ(inner[1], "FillShade type=0 matrix=[1 0 0 1 0 0] " + kRedToBlueStops +
                            " ctm=[2 0 0 2 0 0] stroke=1 alpha=0.25 spread=1 extend=[1 1] " +
                            kRedToBlueDetail + " geometry=[0 0 0 1 1 0] " + kRedToBlueTable);
}

// A Transform given as a StaticResource is looked up in the enclosing Canvas dictionary. The
// translation 5,6 then appears in the shade ctm.
TEST(LinearGradient, TransformFromAResource) {
    const auto rendered = RenderContent(
        R"(<Canvas><Canvas.Resources><ResourceDictionary><MatrixTransform x:Key="m" Matrix="1,0,0,1,5,6"/>)"
        R"(</ResourceDictionary></Canvas.Resources>)" +
        FilledPath(Linear(R"(Transform="{StaticResource m}")", kRedToBlue)) + "</Canvas>");
    // The full log is used because the Canvas adds entries around the path, and the FillShade is
    // expected at index 4.
    ASSERT_GT(rendered.log.size(), 4u);
    EXPECT_TRUE(rendered.log[4].starts_with("FillShade")) << rendered.log[4];
    EXPECT_NE(rendered.log[4].find("ctm=[1 0 0 1 5 6]"), std::string::npos) << rendered.log[4];
}

// Three brushes that paint nothing: one with no stops element, one with an all-zero matrix, and
// one whose huge scale makes the determinant overflow. Only the fill clip push and pop remain.
TEST(LinearGradient, WithoutStopsElementOrWithASingularMatrixPaintsNothing) {
    for (const std::string &brush : {std::string(R"(<LinearGradientBrush StartPoint="0,0" EndPoint="1,1"/>)"),
                                     Linear(R"(Transform="0,0,0,0,0,0")", kRedToBlue),
                                     Linear(R"(Transform="1e300,0,0,1e300,0,0")", kRedToBlue)}) {
        EXPECT_EQ(Inner(RenderContent(FilledPath(brush))), (Lines{kPathClip, "PopClip"})) << brush;
    }
}

// RadiusY is folded into a y scale of RadiusY / RadiusX in the ctm. Points are divided by that
// scale on y, leaving a circle of radius RadiusX. With RadiusX=10 and RadiusY=20 the scale is 2,
// so origin y 10 becomes 5 and centre y 40 becomes 20.
TEST(RadialGradient, TheEllipseBecomesACircleOfRadiusX) {
    struct Case {
        std::string attributes;
        std::string ctm;
        std::string detail;
    };
    // Zero or negative radii become 0.01. With RadiusX=0 and RadiusY=1 the ratio is 1 / 0.01 =
    // 100, so the centre's y of 1 becomes 0.01. With both radii clamped the ratio is 1 and the ctm
    // stays the identity.
    const Case cases[] = {
        {R"(Center="30,40" GradientOrigin="20,10" RadiusX="10" RadiusY="20")", "ctm=[1 0 0 2 0 0]",
         "spread=1 extend=[1 1] " + kRedToBlueDetail + " geometry=[20 5 0 30 20 10]"},
        {"", "ctm=[1 0 0 1 0 0]", "spread=1 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 1]"},
        {R"(RadiusX="0" RadiusY="-4" SpreadMethod="Reflect")", "ctm=[1 0 0 1 0 0]",
         "spread=3 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 1 0.01]"},
        {R"(RadiusX="0" RadiusY="1" SpreadMethod="Repeat")", "ctm=[1 0 0 100 0 0]",
         "spread=2 extend=[1 1] " + kRedToBlueDetail + " geometry=[0 0 0 1 0.01 0.01]"},
    };
    for (const Case &c : cases) {
        const Lines inner = Inner(RenderContent(FilledPath(Radial(c.attributes, kRedToBlue))));
        ASSERT_EQ(inner.size(), 3u) << c.attributes;
        EXPECT_EQ(inner[1], "FillShade type=1 matrix=[1 0 0 1 0 0] " + kRedToBlueStops + " " + c.ctm +
                                " stroke=0 alpha=1 " + c.detail + " " + kRedToBlueTable)
            << c.attributes;
    }
}

// RadiusX clamps to 0.01, so the y scale would be 1e307 / 0.01. That overflows, and no shade is
// recorded.
TEST(RadialGradient, ExtremeRadiiThatOverflowPaintNothing) {
    EXPECT_EQ(Inner(RenderContent(FilledPath(Radial(R"(RadiusX="0" RadiusY="1e307")", kRedToBlue)))),
              (Lines{kPathClip, "PopClip"}));
}

// Used as an opacity mask, the gradient is painted between BeginMask and EndMask, clipped to the
// path. The green fill follows, and PopMask closes it. Mask bounds are the path bounds 10,20 to
// 60,80.
TEST(GradientBrush, AsOpacityMask) {
    const auto rendered = RenderContent(R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" Fill="#00FF00">)"
                                        "<Path.OpacityMask>" +
                                        Linear("", kRedToBlue) + "</Path.OpacityMask></Path>");
    EXPECT_EQ(rendered.code, 0);
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 7u);
    EXPECT_EQ(inner[0], "BeginMask bounds=[10 20 60 80] luminosity=0 cs=none backdrop=[] kind=3");
    EXPECT_EQ(inner[1], kPathClip);
    EXPECT_TRUE(inner[2].starts_with("FillShade type=0")) << inner[2];
    EXPECT_EQ(inner[3], "PopClip");
    EXPECT_EQ(inner[4], "EndMask");
    EXPECT_TRUE(inner[5].starts_with("FillPath")) << inner[5];
    EXPECT_EQ(inner[6], "PopMask");
}

// Under a locale that uses decimal commas, numbers in the markup are still read with a dot and
// printed the same way.
TEST(GradientBrush, NumbersIgnoreTheProcessLocale) {
    // The current locale name is copied into a string before setlocale is called again, which may
    // overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The test is skipped if the German locale is not installed.
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no decimal-comma locale";
    // sc#0.5,1,0,0 gives alpha 0.5 with red 1. Because it is the first stop, it is also copied to
    // offset 0.
    const Lines stops = ReadStops(Stop("0.25", "sc#0.5,1,0,0") + Stop("0.75", "#0000FF"));
    const auto rendered =
        RenderContent(FilledPath(Radial(R"(RadiusX="2.5" RadiusY="1.25" Opacity="0.5")", kRedToBlue)));
    // The locale is restored before any assertion, so a failing ASSERT cannot leave it changed for
    // later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(stops, (Lines{"0 1 0 0 0.5", "0.25 1 0 0 0.5", "0.75 0 0 1 1", "1 0 0 1 1"}));
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 3u);
    // RadiusY 1.25 over RadiusX 2.5 gives a y scale of 0.5. Brush opacity 0.5 gives alpha 0.5.
    EXPECT_NE(inner[1].find("ctm=[1 0 0 0.5 0 0] stroke=0 alpha=0.5"), std::string::npos) << inner[1];
    // The centre's y of 1 divided by 0.5 gives 2, and the radius is RadiusX, 2.5.
    EXPECT_NE(inner[1].find("geometry=[0 0 0 1 2 2.5]"), std::string::npos) << inner[1];
}
