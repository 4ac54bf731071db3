#include "CairoTestSupport.h"

#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "geometry/XPoint.h"
#include "outline/XGotoDestination.h"
#include "outline/XNamedDestination.h"
#include "outline/XOutlineNode.h"
#include "outline/XURIDestination.h"
#include "pdf/XPDFOutlineItem.h"

#include <cairo-pdf.h>

#include <gtest/gtest.h>

#include <array>
#include <set>

using json = nlohmann::json;

namespace {

// The shape of a page's hyperlink list as the XPS engine keeps it.
struct TestLink {
    double x0, y0, x1, y1;
    std::unique_ptr<XDestination> destination;
    std::unique_ptr<TestLink> next;
};

// Something visible, so that the page keeps its link annotations.
void Mark(XCairoDrawingContext &device) {
    device.FillPath(*RectanglePath(0, 0, 5, 5), false, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
}

std::unique_ptr<XOutlineNode> Node(const char *title, std::unique_ptr<XDestination> destination) {
    auto node = std::make_unique<XOutlineNode>();
    node->SetTitle(title, 0);
    node->destination = std::move(destination);
    return node;
}

std::unique_ptr<XDestination> PageTarget(int32_t page, double x, double y) {
    return std::make_unique<XGotoDestination>(page, 0, XPoint(x, y), XPoint(x, y));
}

std::unique_ptr<XDestination> NamedTarget(const char *name, int32_t page) {
    return std::make_unique<XNamedDestination>(name, page, 0, XPoint(1, 2), XPoint(1, 2));
}

} // namespace

TEST(CairoNavigation, NamedDestinationsReachTheNameTreeAlsoFromInsideGroups) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    Mark(device);
    EXPECT_NE(device.AddNamedDestination("first", 5, 0, XPoint(10, 20)), nullptr);
    device.BeginMask({0, 0, 100, 100}, false, nullptr, {}, XDrawingContext::kMaskVisual);
    device.BeginGroup({0, 0, 100, 100}, 0, 0, 0, 1);
    EXPECT_NE(device.AddNamedDestination("inside-a-group", 14, 0, XPoint(30, 40)), nullptr);
    device.EndGroup();
    device.EndMask();
    device.PopMask();
    pdf.NextPage();
    Mark(device);
    const char name[] = "second-and-more";
    EXPECT_NE(device.AddNamedDestination(name, 6, 1, XPoint(0, 0)), nullptr);
    EXPECT_EQ(device.AddNamedDestination("", 0, 0, XPoint(0, 0)), nullptr);
    EXPECT_EQ(device.Status(), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    QpdfView view(pdf.Path());
    EXPECT_EQ(NamedDestinationNames(view),
              (std::set<std::string>{"u:first", "u:inside-a-group", "u:second"}));
}

TEST(CairoNavigation, PageLinksToURIsAndNamesBecomeAnnotations) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    Mark(device);
    device.AddNamedDestination("target", 6, 0, XPoint(0, 0));
    // Newest first, as the page keeps them.
    auto links = std::make_unique<TestLink>(
        TestLink{10, 20, 40, 30, std::make_unique<XURIDestination>("https://example.com/", 0), nullptr});
    links->next = std::make_unique<TestLink>(TestLink{50, 20, 70, 35, NamedTarget("target", 0), nullptr});
    links->next->next = std::make_unique<TestLink>(TestLink{0, 0, 10, 10, NamedTarget("", 0), nullptr});
    links->next->next->next =
        std::make_unique<TestLink>(TestLink{0, 0, 10, 10, PageTarget(0, 0, 0), nullptr});
    links->next->next->next->next = std::make_unique<TestLink>(TestLink{0, 0, 10, 10, nullptr, nullptr});
    device.AddPageLinks(links.get());
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    QpdfView view(pdf.Path());
    const json &annots = view.Page(0).at("/Annots");
    ASSERT_EQ(annots.size(), 2u);
    const json &uri = view.Resolve(annots[0]);
    EXPECT_EQ(view.Resolve(uri.at("/A")).at("/URI"), "u:https://example.com/");
    EXPECT_EQ(uri.at("/Rect"), json::array({10, 45, 40, 55}));
    const json &named = view.Resolve(annots[1]);
    EXPECT_EQ(named.at("/Dest"), "u:target");
    EXPECT_EQ(named.at("/Rect"), json::array({50, 40, 70, 55}));
}

TEST(CairoNavigation, OutlineEndsItsLevelAtAnEntryWithoutDestination) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    Mark(device);
    device.AddNamedDestination("n1", 2, 0, XPoint(7, 8));
    pdf.NextPage();
    Mark(device);

    auto outline = Node("A", PageTarget(1, 10, 20));
    outline->firstChild = Node("A1", NamedTarget("n1", 1));
    outline->firstChild->nextSibling = Node("A2", NamedTarget("unknown", 1));
    outline->nextSibling = Node("B", nullptr);
    outline->nextSibling->nextSibling = Node("C", PageTarget(0, 0, 0));
    testing::internal::CaptureStdout();
    device.WriteOutline(outline.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));

    QpdfView view(pdf.Path());
    const json &items = view.Outlines();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["title"], "A");
    EXPECT_EQ(items[0]["dest"], json::array({view.PageReference(1), "/XYZ", 10, 55, 0}));
    ASSERT_EQ(items[0]["kids"].size(), 2u);
    EXPECT_EQ(items[0]["kids"][0]["title"], "A1");
    EXPECT_EQ(items[0]["kids"][0]["dest"], json::array({view.PageReference(0), "/XYZ", 7, 67, 0}));
    EXPECT_EQ(items[0]["kids"][1]["title"], "A2");
    EXPECT_EQ(items[0]["kids"][1]["dest"], json::array({view.PageReference(1), "/XYZ", 1, 73, 0}));
}

TEST(CairoNavigation, OutlineEntryWhoseDestinationCannotBeExpressedIsReported) {
    for (int kind = 0; kind < 2; ++kind) {
        CairoPDF pdf;
        Mark(pdf.Device());
        auto outline = Node("A", PageTarget(0, 0, 0));
        outline->nextSibling = Node(
            "B", kind == 0 ? std::unique_ptr<XDestination>(std::make_unique<XURIDestination>("https://x/", 0))
                           : NamedTarget("", 0));
        outline->nextSibling->nextSibling = Node("C", PageTarget(0, 0, 0));
        testing::internal::CaptureStdout();
        pdf.Device().WriteOutline(outline.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "destination is not created");
        ASSERT_TRUE(pdf.Finish());
        QpdfView view(pdf.Path());
        ASSERT_EQ(view.Outlines().size(), 1u);
        EXPECT_EQ(view.Outlines()[0]["title"], "A");
    }
}

TEST(CairoNavigation, DeepOutlineIsBuiltWithoutRecursion) {
    constexpr int kDepth = 100000;
    CairoPDF pdf;
    Mark(pdf.Device());
    auto outline = Node("0", PageTarget(0, 0, 0));
    XOutlineNode *last = outline.get();
    for (int i = 1; i < kDepth; ++i) {
        last->firstChild = Node("n", PageTarget(0, 0, 0));
        last = last->firstChild.get();
    }
    std::unique_ptr<XPDFOutlineItem> items = pdf.Device().CreateOutlineItems(outline.get());
    int depth = 0;
    for (const XPDFOutlineItem *item = items.get(); item; item = item->firstChild.get())
        ++depth;
    EXPECT_EQ(depth, kDepth);
    ASSERT_TRUE(pdf.Finish());
}

TEST(CairoNavigation, DeviceWithoutNavigationKeepsNoDestinations) {
    ScratchFolder folder;
    const std::string path = folder.File("plain.pdf");
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), kPagePoints, kPagePoints);
    cairo_t *cr = cairo_create(surface);
    {
        XCairoDrawingContext device(cr, nullptr);
        Mark(device);
        EXPECT_EQ(device.AddNamedDestination("name", 4, 0, XPoint(0, 0)), nullptr);
        auto outline = Node("A", PageTarget(0, 0, 0));
        device.WriteOutline(outline.get());
        EXPECT_EQ(device.Status(), CAIRO_STATUS_SUCCESS);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    EXPECT_TRUE(QpdfCheckIsClean(path));
}
