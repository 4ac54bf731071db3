/*
 * Tests how Canvas elements render, checked through the text log of a recording drawing context
 * that the RenderFixtures helpers return. Each test builds page markup, renders it, and compares
 * the inner log against expected operator strings, or compares selected lines. Inner gives the log
 * without the page's own clip and end lines. The tests cover clip and transform inheritance,
 * property-element transforms, opacity products deeper than a fixed stack, opacity masks in output
 * units, the nesting depth limit and singular transforms.
 */
#include "RenderFixtures.h"
#include "document/XProgressInfo.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace RenderFixtures;

namespace {

using Lines = std::vector<std::string>;

// A small green triangle used as the drawn child; it yields one FillPath line whose ctm and alpha
// show the state in force where it sits.
const std::string kGreenFill = R"(<Path Data="M 1,1 L 2,1 2,2 Z" Fill="#00FF00"/>)";

// Counts log lines that begin with the operator name, e.g. "SaveState" to measure how many
// canvases pushed a state.
size_t CountStarting(const Lines &lines, std::string_view op) {
    return size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(op); }));
}

// Reserving the full size up front avoids repeated regrowth for the 100000-fold nesting strings.
std::string Repeat(std::string_view text, int n) {
    std::string out;
    out.reserve(text.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// Alpha of each FillPath in order.
std::vector<std::string> FillAlphas(const Lines &lines) {
    std::vector<std::string> alphas;
    for (const std::string &line : lines) {
        if (!line.starts_with("FillPath"))
            continue;
        // The value starts after the 7 characters of " alpha=" and runs to the next space; if
        // alpha were the last field, find gives npos and substr takes the rest of the line.
        const size_t at = line.find(" alpha=") + 7;
        alphas.push_back(line.substr(at, line.find(' ', at) - at));
    }
    return alphas;
}

} // namespace

// The clip is issued once with the canvas transform, and the child's fill carries the same ctm, so
// both reach the descendants; the states close in reverse order of opening.
TEST(Canvas, ClipAndTransformApplyToTheChildren) {
    const auto rendered = RenderContent(
        R"(<Canvas RenderTransform="2,0,0,2,10,20" Clip="M 0,0 L 10,0 10,10 Z">)" + kGreenFill + "</Canvas>");
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(Inner(rendered),
              (Lines{
                  "SaveState",
                  "ClipPath scissor=none evenodd=1 ctm=[2 0 0 2 10 20] path=M 0 0 L 10 0 L 10 10 Z",
                  "SaveState",
                  "FillPath evenodd=1 ctm=[2 0 0 2 10 20] cs=DeviceRGB color=[0 1 0] alpha=1 "
                  "path=M 1 1 L 2 1 L 2 2 Z",
                  "RestoreState",
                  "PopClip",
                  "RestoreState",
              }));
}

// The MatrixTransform child replaces the inner canvas's scale-5 attribute, so only scale 1 with
// translation 5,7 composes with the outer scale 3: ctm=[3 0 0 3 15 21].
TEST(Canvas, PropertyElementTransformReplacesTheAttributeAndComposesWithTheParent) {
    const auto inner = Inner(RenderContent(
        R"(<Canvas RenderTransform="3,0,0,3,0,0"><Canvas RenderTransform="5,0,0,5,0,0">)"
        R"(<Canvas.RenderTransform><MatrixTransform Matrix="1,0,0,1,5,7"/></Canvas.RenderTransform>)" +
        kGreenFill + "</Canvas></Canvas>"));
    ASSERT_EQ(CountStarting(inner, "FillPath"), 1u);
    EXPECT_NE(
        std::find_if(inner.begin(), inner.end(),
                     [](const std::string &l) { return l.find("ctm=[3 0 0 3 15 21]") != std::string::npos; }),
        inner.end());
}

// Canvas 0.5 times path 0.5 gives 0.25; the second path's colour alpha 0x80/255 times the canvas
// 0.5 gives about 0.251; the fill after the canvas closes is back to 1.
TEST(Canvas, NestedOpacitiesMultiplyAndEndWithTheirCanvas) {
    const auto rendered =
        RenderContent(R"(<Canvas Opacity="0.5"><Path Data="M 1,1 L 2,1 2,2 Z" Fill="#00FF00" Opacity="0.5"/>)"
                      R"(<Path Data="M 1,1 L 2,1 2,2 Z" Fill="#80FF0000"/></Canvas>)" +
                      kGreenFill);
    EXPECT_EQ(
        FillAlphas(rendered.log),
        (std::vector<std::string>{"0.25", XRecordingDrawingContext::FormatNumber(0.5 * 128 / 255.0), "1"}));
}

// 70 nested canvases of Opacity 0.99 go past the opacity stack, yet the innermost fill gets
// 0.99^70; after 69 closes one canvas remains (0.99), and after the last closes the alpha is 1.
TEST(Canvas, OpacitiesDeeperThanTheStackStillApply) {
    const int depth = 70;
    const auto rendered =
        RenderContent(Repeat(R"(<Canvas Opacity="0.99">)", depth) + kGreenFill +
                      Repeat("</Canvas>", depth - 1) + kGreenFill + "</Canvas>" + kGreenFill);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    double expected = 1;
    for (int i = 0; i < depth; ++i)
        expected *= 0.99;
    // Both sides pass through FormatNumber, so rounding differences below its printed precision do
    // not matter.
    EXPECT_EQ(FillAlphas(rendered.log),
              (std::vector<std::string>{XRecordingDrawingContext::FormatNumber(expected), "0.99", "1"}));
}

// At 192 units per inch the page is scaled by 2 from the usual 96, so the 100 by 200 page becomes
// a mask of [0 0 200 400] and the fill gets ctm=[2 0 0 2 0 0].
TEST(Canvas, PaintedMaskCoversThePageInOutputUnits) {
    auto doc = Open({{Page(R"(<Canvas><Canvas.OpacityMask><ImageBrush/></Canvas.OpacityMask>)" + kGreenFill +
                           "</Canvas>"),
                      {}}});
    SetXPSResolution(doc->document, 192);
    const auto rendered = Render(*doc, 0);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    const Lines inner = Inner(rendered);
    // Indices 1, 2, 4 and 6 pin the mask start, the mask end, the masked fill and the mask pop
    // inside the eight lines.
    ASSERT_EQ(inner.size(), 8u);
    EXPECT_EQ(inner[1], "BeginMask bounds=[0 0 200 400] luminosity=0 cs=none backdrop=[] kind=1");
    EXPECT_EQ(inner[2], "EndMask");
    EXPECT_TRUE(inner[4].starts_with("FillPath evenodd=1 ctm=[2 0 0 2 0 0]"));
    EXPECT_EQ(inner[6], "PopMask");
}

// Of 100000 nested canvases only kXPSMaxElementDepth push a state; deeper elements, the fill
// included, are dropped, and rendering still returns 0 with balanced states.
TEST(Canvas, NestingBeyondTheDepthLimitIsSkippedWithoutExhaustingTheStack) {
    const int depth = 100000;
    const auto rendered = RenderContent(Repeat("<Canvas>", depth) + kGreenFill + Repeat("</Canvas>", depth));
    EXPECT_EQ(rendered.code, 0);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(CountStarting(rendered.log, "SaveState"), size_t(kXPSMaxElementDepth));
    EXPECT_EQ(CountStarting(rendered.log, "FillPath"), 0u);
}

// One canvas fewer than the limit and the fill is drawn, pinning the boundary from the other side.
TEST(Canvas, ContentJustInsideTheDepthLimitIsDrawn) {
    const int depth = kXPSMaxElementDepth - 1;
    const auto rendered = RenderContent(Repeat("<Canvas>", depth) + kGreenFill + Repeat("</Canvas>", depth));
    EXPECT_EQ(CountStarting(rendered.log, "FillPath"), 1u);
}

// AlternateContent/Fallback pairs nested 100000 times are cut off before the stack runs out, so
// the fill inside is never reached.
TEST(Canvas, DeeplyNestedAlternativesAreSkippedWithoutExhaustingTheStack) {
    const int depth = 100000;
    const std::string open =
        "<mc:AlternateContent xmlns:mc=\"" + std::string(kMCNamespace) + "\"><mc:Fallback>";
    const auto rendered = RenderContent(Repeat(open, depth) + kGreenFill +
                                        Repeat("</mc:Fallback></mc:AlternateContent>", depth));
    EXPECT_EQ(rendered.code, 0);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(CountStarting(rendered.log, "FillPath"), 0u);
}

// The matrix 1,1,1,1 has determinant 0, so the canvas draws nothing: even with a NavigateUri the
// inner log holds only its save and restore pair.
TEST(Canvas, SingularTransformHidesTheWholeCanvas) {
    const auto inner =
        Inner(RenderContent(R"(<Canvas RenderTransform="1,1,1,1,0,0" FixedPage.NavigateUri="http://a/">)" +
                            kGreenFill + "</Canvas>"));
    EXPECT_EQ(inner, (Lines{"SaveState", "RestoreState"}));
}
