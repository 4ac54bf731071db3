#include "BrushFixtures.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace BrushFixtures;

namespace {

const std::string kTriangle = R"(<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#FF0000"/>)";
const std::string kTriangleFill = "cs=DeviceRGB color=[1 0 0] alpha=1 path=M 0 0 L 10 0 L 10 10 Z";

std::string VisualBrush(std::string_view attributes, std::string_view visual = kTriangle) {
    return "<VisualBrush " + std::string(attributes) + "><VisualBrush.Visual>" + std::string(visual) +
           "</VisualBrush.Visual></VisualBrush>";
}

size_t Count(const Lines &lines, std::string_view op) {
    return size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(op); }));
}

std::string Resources(std::string_view entries) {
    return "<Canvas.Resources><ResourceDictionary>" + std::string(entries) +
           "</ResourceDictionary></Canvas.Resources>";
}

} // namespace

TEST(VisualBrush, WithoutTilingDrawsTheVisualUnderTheViewportMapping) {
    const auto rendered =
        RenderContent(FilledPath(VisualBrush(R"(Viewbox="0,0,10,10" Viewport="10,20,50,60" Opacity="0.5")")));
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(Inner(rendered),
              (Lines{
                  kPathClip,
                  "SetMatrix m=[5 0 0 6 10 20]",
                  "SetMatrix m=[5 0 0 6 10 20]",
                  "SaveState",
                  "FillPath evenodd=1 ctm=[5 0 0 6 10 20] cs=DeviceRGB color=[1 0 0] alpha=0.5 "
                  "path=M 0 0 L 10 0 L 10 10 Z",
                  "RestoreState",
                  "PopClip",
              }));
}

TEST(VisualBrush, TiledRecordsOneCellInTileSpace) {
    const auto rendered = RenderContent(
        FilledPath(VisualBrush(R"(Viewbox="5,5,10,10" Viewport="10,20,50,60" TileMode="Tile")")));
    EXPECT_EQ(Inner(rendered),
              (Lines{
                  kPathClip,
                  "BeginTile area=[10 20 60 80] view=[0 0 10 10] ctm=[1 0 0 1 0 0] "
                  "tile=[0.2 0 0 0.167 -2 -3.333] mode=1 xstep=10 ystep=10 imagetile=0 stroke=0",
                  "SetMatrix m=[1 0 0 1 -5 -5]",
                  "SaveState",
                  "FillPath evenodd=1 ctm=[1 0 0 1 -5 -5] " + kTriangleFill,
                  "RestoreState",
                  "EndTile",
                  "PopClip",
              }));
}

TEST(VisualBrush, FlipXYDrawsFourMirroredCopies) {
    const auto rendered = RenderContent(
        FilledPath(VisualBrush(R"(Viewbox="0,0,10,10" Viewport="10,20,5,5" TileMode="FlipXY")")));
    const Lines inner = Inner(rendered);
    EXPECT_EQ(Count(inner, "FillPath"), 4u);
    EXPECT_EQ(Count(inner, "BeginTile"), 1u);
    EXPECT_EQ(inner[1],
              "BeginTile area=[10 20 60 80] view=[0 0 20 20] ctm=[1 0 0 1 0 0] tile=[2 0 0 2 -20 -40] "
              "mode=4 xstep=20 ystep=20 imagetile=0 stroke=0");
    const Lines fills = [&] {
        Lines result;
        for (const std::string &line : inner)
            if (line.starts_with("FillPath"))
                result.push_back(line.substr(0, line.find(" cs=")));
        return result;
    }();
    EXPECT_EQ(fills,
              (Lines{"FillPath evenodd=1 ctm=[1 0 0 1 0 0]", "FillPath evenodd=1 ctm=[-1 0 0 1 20 0]",
                     "FillPath evenodd=1 ctm=[1 0 0 -1 0 20]", "FillPath evenodd=1 ctm=[-1 0 0 -1 20 20]"}));
}

TEST(VisualBrush, VisualFromAResourceAndFromTheBrushAttribute) {
    const std::string resources = Resources(R"(<Canvas x:Key="v">)" + kTriangle + "</Canvas>" +
                                            R"(<VisualBrush x:Key="b" Visual="{StaticResource v}"/>)");
    const auto rendered = RenderContent(
        "<Canvas>" + resources + FilledPath(R"(<VisualBrush Visual="{StaticResource v}"/>)") +
        R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" Fill="{StaticResource b}"/>)" + "</Canvas>");
    EXPECT_EQ(Count(rendered.log, "FillPath"), 2u);
}

TEST(VisualBrush, WithoutVisualPaintsNothing) {
    for (const std::string &brush : {std::string(R"(<VisualBrush/>)"),
                                     std::string(R"(<VisualBrush Visual="x"/>)"), VisualBrush("", "")}) {
        EXPECT_EQ(Inner(RenderContent(FilledPath(brush))), (Lines{kPathClip, "PopClip"})) << brush;
    }
}

TEST(VisualBrush, ABrushThatDrawsItselfIsPaintedOnce) {
    // The visual of "b" is filled with "b": directly, and through a second brush "c".
    const std::string direct = Resources(
        R"(<VisualBrush x:Key="b" TileMode="FlipXY" Viewbox="0,0,10,10" Viewport="0,0,1,1"><VisualBrush.Visual>)"
        R"(<Path Data="M 0,0 L 10,0 10,10 Z" Fill="{StaticResource b}"/></VisualBrush.Visual></VisualBrush>)");
    const std::string indirect = Resources(
        R"(<VisualBrush x:Key="b" Visual="{StaticResource v}" TileMode="Tile"/>)"
        R"(<Canvas x:Key="v"><Path Data="M 0,0 L 10,0 10,10 Z" Fill="{StaticResource c}"/></Canvas>)"
        R"(<VisualBrush x:Key="c" TileMode="Tile"><VisualBrush.Visual>)"
        R"(<Path Data="M 0,0 L 10,0 10,10 Z" Fill="{StaticResource b}" OpacityMask="{StaticResource b}"/>)"
        R"(</VisualBrush.Visual></VisualBrush>)");
    for (const std::string &resources : {direct, indirect}) {
        const auto rendered = RenderContent(
            "<Canvas>" + resources +
            R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" Fill="{StaticResource b}"/>)" + "</Canvas>");
        EXPECT_EQ(rendered.code, 0);
        EXPECT_EQ(Count(rendered.log, "BeginTile"), resources == direct ? 1u : 2u);
        EXPECT_LT(rendered.log.size(), 60u);
    }
}

TEST(VisualBrush, NestingDeeperThanTheLimitIsSkipped) {
    std::string brush = kTriangle;
    for (int i = 0; i < 40; ++i)
        brush = VisualBrush(R"(TileMode="Tile")", FilledPath(brush));
    const auto rendered = RenderContent(FilledPath(brush));
    EXPECT_EQ(rendered.code, 0);
    // The page's path and one visual path inside each brush painted.
    EXPECT_EQ(Count(rendered.log, "BeginTile"), size_t(kXPSMaxBrushDepth));
    EXPECT_EQ(Count(rendered.log, "ClipPath"), size_t(kXPSMaxBrushDepth) + 2);
    EXPECT_EQ(Count(rendered.log, "FillPath"), 0u);
}

TEST(VisualBrush, ContentThatMultipliesThroughNestedBrushesIsBounded) {
    // Twelve brushes, each visual holding four paths filled with the next brush and 2000 inert elements:
    // 4^12 visuals unbounded; the page's content budget stops it after about 130.
    constexpr int kBrushes = 12;
    std::string entries;
    const std::string padding = [] {
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += "<Pad/>";
        return text;
    }();
    for (int k = 0; k < kBrushes; ++k) {
        const std::string next =
            k + 1 < kBrushes ? "{StaticResource b" + std::to_string(k + 1) + "}" : std::string("#FF0000");
        std::string paths;
        for (int i = 0; i < 4; ++i)
            paths += R"(<Path Data="M 0,0 L 1,0 1,1 Z" Fill=")" + next + "\"/>";
        entries += "<VisualBrush x:Key=\"b" + std::to_string(k) +
                   R"(" TileMode="Tile"><VisualBrush.Visual><Canvas Clip="M 0,0 L 3,0 3,3 Z">)" + paths +
                   padding + "</Canvas></VisualBrush.Visual></VisualBrush>";
    }
    const auto rendered =
        RenderContent("<Canvas>" + Resources(entries) +
                      R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" Fill="{StaticResource b0}"/></Canvas>)");
    EXPECT_EQ(rendered.code, 0);
    // Every visual drawn opens its canvas clip.
    const size_t visuals =
        size_t(std::count_if(rendered.log.begin(), rendered.log.end(), [](const std::string &l) {
            return l.starts_with("ClipPath") && l.ends_with("path=M 0 0 L 3 0 L 3 3 Z");
        }));
    const size_t budgetVisuals = size_t(kXPSMaxVisualBrushElements / 2006);
    EXPECT_LE(visuals, budgetVisuals);
    EXPECT_GE(visuals, budgetVisuals / 2);
}

TEST(VisualBrush, ATinyTileOverAHugeAreaIsOneDeviceTile) {
    const auto rendered =
        RenderContent(R"(<Path Data="M -100000,-100000 L 100000,-100000 100000,100000 Z"><Path.Fill>)" +
                      VisualBrush(R"(Viewbox="0,0,10,10" Viewport="0,0,0.01,0.01" TileMode="FlipXY")") +
                      "</Path.Fill></Path>");
    EXPECT_EQ(Count(rendered.log, "BeginTile"), 1u);
    EXPECT_EQ(Count(rendered.log, "FillPath"), 4u);
}

TEST(VisualBrush, AsOpacityMaskAndOnAStroke) {
    const auto rendered = RenderContent(
        R"(<Path Data="M 10,20 L 60,20 60,80 10,80 Z" Fill="#00FF00" Stroke="#000000"><Path.OpacityMask>)" +
        VisualBrush(R"(TileMode="Tile")") + "</Path.OpacityMask></Path>" +
        R"(<Path Data="M 10,20 L 60,20" StrokeThickness="2"><Path.Stroke>)" +
        VisualBrush(R"(TileMode="FlipX")") + "</Path.Stroke></Path>");
    EXPECT_EQ(rendered.code, 0);
    const Lines &log = rendered.log;
    ASSERT_GT(log.size(), 10u);
    EXPECT_EQ(log[2], "BeginMask bounds=[9 19 61 81] luminosity=0 cs=none backdrop=[] kind=2");
    EXPECT_EQ(log[3], kPathClip);
    EXPECT_TRUE(log[4].starts_with("BeginTile") && log[4].ends_with("stroke=0")) << log[4];
    const auto strokeTile = std::find_if(log.begin(), log.end(), [](const std::string &l) {
        return l.starts_with("BeginTile") && l.find("mode=2") != std::string::npos;
    });
    ASSERT_NE(strokeTile, log.end());
    EXPECT_TRUE(strokeTile->ends_with("stroke=1")) << *strokeTile;
    EXPECT_TRUE(strokeTile[-1].starts_with("ClipStrokePath")) << strokeTile[-1];
}

TEST(VisualBrush, AFailureInsideATileClosesIt) {
    const auto rendered = RenderContent(FilledPath(
        VisualBrush(R"(TileMode="FlipX")",
                    R"(<Path Data="M 0,0 L 1,0 1,1 Z" Fill="ContextColor /missing.icc 1,0,0,0"/>)")));
    EXPECT_EQ(rendered.code, kZipMissingPart);
    EXPECT_EQ(Count(rendered.log, "EndTile"), 1u);
}
