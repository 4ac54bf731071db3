/*
 * Tests for rendering a whole page on the recording device. They check how the base matrix follows
 * the resolution, that unusable resolutions draw nothing, and how a cancel request or a failing
 * element stops drawing while every opened level is still closed. They also check how NavigateUri
 * attributes become page links, and how named elements listed as link targets become named
 * destinations. CancellingDevice sets the shared XProgressInfo cancel flag during drawing. Links
 * turns the page's singly linked link list into comparable strings.
 */
#include "RenderFixtures.h"
#include "document/XPSPage.h"
#include "document/XProgressInfo.h"
#include "outline/XNamedDestination.h"
#include "outline/XURIDestination.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace RenderFixtures;

namespace {

using Lines = std::vector<std::string>;

// One small green filled triangle, used as a single drawable element when building page content.
const std::string kFill = R"(<Path Data="M 1,1 L 2,1 2,2 Z" Fill="#00FF00"/>)";

// Records like XRecordingDrawingContext and sets the cancel flag at the first FillPath.
class CancellingDevice final : public XRecordingDrawingContext {
public:
    // Holds a reference, so the XProgressInfo must outlive the device.
    explicit CancellingDevice(XProgressInfo &progress) : m_Progress(progress) {}

    void FillPath(const XPath &p, bool e, const XMatrix &m, const XColorSpace &cs, std::span<const double> c,
                  double a) override {
        // The fill is recorded before the flag is set, so the fill that triggers cancellation
        // still appears in the log.
        XRecordingDrawingContext::FillPath(p, e, m, cs, c, a);
        m_Progress.cancelRequested = 1;
    }

private:
    XProgressInfo &m_Progress;
};

// Matches by prefix, so "FillPath" counts every fill line whatever its operands, but not
// "ClipPath".
size_t Count(const Lines &lines, std::string_view op) {
    return size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(op); }));
}

// The page's links, oldest first, as "bounds -> destination".
std::vector<std::string> Links(const XPSPage &page) {
    std::vector<std::string> links;
    // Follows each node's next pointer until it reaches null.
    for (const XPSPageLink *link = page.links.get(); link; link = link->next.get()) {
        std::string text = "[" + XRecordingDrawingContext::FormatNumber(link->x0) + " " +
                           XRecordingDrawingContext::FormatNumber(link->y0) + " " +
                           XRecordingDrawingContext::FormatNumber(link->x1) + " " +
                           XRecordingDrawingContext::FormatNumber(link->y1) + "] page " +
                           std::to_string(link->pageIndex) + " -> ";
        // A link whose destination could not be resolved prints as "none".
        if (!link->destination) {
            text += "none";
        } else if (link->destination->kind == XDestination::kURI) {
            // Any kind other than kURI is cast to a named destination, which prints its name, page
            // and rectangle.
            text += "uri " + static_cast<const XURIDestination &>(*link->destination).uri;
        } else {
            const auto &named = static_cast<const XNamedDestination &>(*link->destination);
            text += "named \"" + named.name + "\" page " + std::to_string(named.page) + " [" +
                    XRecordingDrawingContext::FormatNumber(named.topLeft.x) + " " +
                    XRecordingDrawingContext::FormatNumber(named.topLeft.y) + " " +
                    XRecordingDrawingContext::FormatNumber(named.bottomRight.x) + " " +
                    XRecordingDrawingContext::FormatNumber(named.bottomRight.y) + "]";
        }
        // Inserting at the front reverses the walk, so the last node reached becomes the first
        // entry.
        links.insert(links.begin(), text);
    }
    return links;
}

} // namespace

TEST(PageRender, BaseMatrixScalesPageUnitsToTheResolution) {
    auto doc = Open({{Page(kFill), {}}});
    SetXPSResolution(doc->document, 144);
    const Rendered rendered = Render(*doc, 0);
    ASSERT_EQ(rendered.log.size(), 6u);
    EXPECT_EQ(rendered.log[0],
              "ClipPath scissor=none evenodd=1 ctm=[1.5 0 0 1.5 0 0] path=M 0 0 L 100 0 L 100 200 L 0 200 Z");
    EXPECT_TRUE(rendered.log[2].starts_with("FillPath evenodd=1 ctm=[1.5 0 0 1.5 0 0]"));
}

// Zero, negative zero, infinity and NaN each skip even the page clip, so the log holds only
// PageEnd.
TEST(PageRender, UnusableResolutionDrawsNothing) {
    for (double resolution :
         {0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        auto doc = Open({{Page(kFill), {}}});
        SetXPSResolution(doc->document, resolution);
        EXPECT_EQ(Render(*doc, 0).log, (Lines{"PageEnd"})) << resolution;
    }
}

// With the flag already set, no element is drawn, and only the three lines around the page clip
// remain.
TEST(PageRender, CancelledBeforeTheFirstElementKeepsOnlyThePageClip) {
    auto doc = Open({{Page(kFill + kFill), {}}});
    XProgressInfo progress;
    progress.cancelRequested = 1;
    SetXPSProgressInfo(doc->document, &progress);
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(Inner(rendered), Lines{});
    EXPECT_EQ(rendered.log.size(), 3u);
}

// Content nesting: a clipped canvas, inside it an opacity canvas with an image mask holding two
// fills, then one fill in the outer canvas, then one fill on the page. Cancelling after the first
// fill still pops the one mask that was pushed. It returns code 0, because a cancel is not an
// error.
TEST(PageRender, CancellingPartWaySkipsTheRestAndClosesWhatIsOpen) {
    auto doc = Open({{Page(R"(<Canvas Clip="M 0,0 L 9,0 9,9 Z"><Canvas Opacity="0.5">)"
                           R"(<Canvas.OpacityMask><ImageBrush/></Canvas.OpacityMask>)" +
                           kFill + kFill + "</Canvas>" + kFill + "</Canvas>" + kFill),
                      {}}});
    XProgressInfo progress;
    SetXPSProgressInfo(doc->document, &progress);
    CancellingDevice device(progress);
    const Rendered rendered = RenderInto(device, *doc, 0);
    EXPECT_EQ(rendered.code, 0);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(Count(rendered.log, "FillPath"), 1u);
    EXPECT_EQ(Count(rendered.log, "PopMask"), 1u);
}

// The stroke names a colour profile part that is not in the package, so rendering stops there with
// kZipMissingPart. The trailing fill is never drawn, yet the page clip is still popped just before
// PageEnd.
TEST(PageRender, AFailurePartWayClosesEveryOpenLevel) {
    const std::string content =
        R"(<Canvas Clip="M 0,0 L 9,0 9,9 Z"><Canvas.OpacityMask><ImageBrush/></Canvas.OpacityMask>)"
        R"(<Canvas Opacity="0.5">)" +
        kFill + R"(<Path Data="M 1,1 L 2,1" Stroke="ContextColor /missing.icc 1,0,0,0"/>)" +
        "</Canvas></Canvas>" + kFill;
    auto doc = Open({{Page(content), {}}});
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, kZipMissingPart);
    EXPECT_TRUE(rendered.balance) << rendered.balance.message;
    EXPECT_EQ(Count(rendered.log, "FillPath"), 1u);
    EXPECT_EQ(rendered.log[rendered.log.size() - 2], "PopClip");
}

// At 192 the scale is 2, so each triangle spanning 10..30 by 10..20 becomes [20 20 60 40]. The
// canvas has no children, and its link covers the whole 100 by 200 page scaled to [0 0 200 400],
// whatever its RenderTransform. Fragments "#2" and "#9" resolve to those page numbers. "#far"
// resolves through the target listed by page 2. "#x1" resolves to nothing.
TEST(PageRender, HyperlinksBecomeLinksOfTheCurrentPage) {
    const std::string content =
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="http://example.com/a b"/>)"
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="#far"/>)"
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="../Other.fpage#2"/>)"
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="Other.fpage"/>)"
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="#9"/>)"
        R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="#x1"/>)"
        R"(<Canvas RenderTransform="0.5,0,0,0.5,0,0" FixedPage.NavigateUri="https://e.org/"/>)";
    auto doc = Open({{Page(content), {}}, {Page(""), {}}, {Page(""), {"far"}}});
    // The only link target is "far" from page 2. Giving it x0 = 1 and y1 = 4 shows that its
    // rectangle is copied into topLeft (x0, y0) and bottomRight (x1, y1), giving [1 0 0 4].
    doc->document.linkTargets->x0 = 1;
    doc->document.linkTargets->y1 = 4;
    SetXPSResolution(doc->document, 192);
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(Links(*doc->document.pages), (std::vector<std::string>{
                                               "[20 20 60 40] page 0 -> uri http://example.com/a b",
                                               "[20 20 60 40] page 0 -> named \"far\" page 2 [1 0 0 4]",
                                               "[20 20 60 40] page 0 -> named \"2\" page 2 [0 0 0 0]",
                                               "[20 20 60 40] page 0 -> named \"\" page 0 [0 0 0 0]",
                                               "[20 20 60 40] page 0 -> named \"9\" page 9 [0 0 0 0]",
                                               "[20 20 60 40] page 0 -> none",
                                               "[0 0 200 400] page 0 -> uri https://e.org/",
                                           }));
    // Pages 0 and 2 are flagged as named-link targets; page 9 lies past the three pages and is not
    // recorded.
    EXPECT_EQ(doc->document.linkedPages, (std::vector<uint8_t>{1, 0, 1}));
}

// The matrix flips y as 200 - y, so the triangle's y range 10..20 becomes 180..190. The caller's
// matrix is left unchanged. After the first render linksRecorded is 1, and the second render adds
// no link.
TEST(PageRender, RenderingWithAMatrixEndsTheRecordingOfLinks) {
    auto doc = Open(
        {{Page(R"(<Path Data="M 10,10 L 30,10 30,20 Z" Fill="#000000" FixedPage.NavigateUri="#1"/>)"), {}},
         {Page(""), {}}});
    XPSPage &page = GetXPSPage(doc->document, 0);
    XRecordingDrawingContext device;
    XMatrix ctm(1, 0, 0, -1, 0, 200);
    RenderXPSPageWithMatrix(doc->document, page, &device, ctm, nullptr);
    EXPECT_EQ(ctm, XMatrix(1, 0, 0, -1, 0, 200));
    EXPECT_EQ(page.linksRecorded, 1);
    ASSERT_EQ(Links(page).size(), 1u);
    EXPECT_EQ(Links(page)[0], "[10 180 30 190] page 0 -> named \"1\" page 1 [0 0 0 0]");
    RenderXPSPageWithMatrix(doc->document, page, &device, ctm, nullptr);
    EXPECT_EQ(Links(page).size(), 1u);
}

// Link targets are chained in page order: x (page 0), a and c (page 1), then b (page 2). Page 0 is
// rendered first, and none of its elements is named x, so x stays unplaced. b is listed by page 2,
// which is never rendered. The stroked line c grows by 2 units on each side and then doubles: (40
// - 2) * 2 = 76 and (50 - 2) * 2 = 96. Its destination point is that top-left corner.
TEST(PageRender, NamedElementsListedAsTargetsOfThePageBecomeNamedDestinations) {
    const std::string content =
        R"(<Path Name="a" Data="M 10,10 L 30,10 30,20 Z" Fill="#000000"/>)"
        R"(<Path Name="b" Data="M 10,10 L 30,10 30,20 Z" Fill="#000000"/>)"
        R"(<Path Name="c" Data="M 40,50 L 60,50" Stroke="#000000" StrokeThickness="2"/>)";
    auto doc = Open({{Page(""), {"x"}}, {Page(content), {"a", "c"}}, {Page(""), {"b"}}});
    SetXPSResolution(doc->document, 192);
    Render(*doc, 0);
    const Rendered rendered = Render(*doc, 1);
    Lines named;
    std::copy_if(rendered.log.begin(), rendered.log.end(), std::back_inserter(named),
                 [](const std::string &l) { return l.starts_with("AddNamedDestination"); });
    EXPECT_EQ(named, (Lines{"AddNamedDestination name=\"a\" page=1 point=[20 20]",
                            "AddNamedDestination name=\"c\" page=1 point=[76 96]"}));
    const XPSLinkTarget *x = doc->document.linkTargets.get();
    const XPSLinkTarget *a = x->next.get();
    const XPSLinkTarget *c = a->next.get();
    const XPSLinkTarget *b = c->next.get();
    EXPECT_EQ(a->placed, 1);
    EXPECT_EQ((XRect{a->x0, a->y0, a->x1, a->y1}), (XRect{20, 20, 60, 40}));
    EXPECT_EQ((XRect{c->x0, c->y0, c->x1, c->y1}), (XRect{76, 96, 124, 104}));
    EXPECT_EQ(b->placed, 0);
    EXPECT_EQ(x->placed, 0);
}
