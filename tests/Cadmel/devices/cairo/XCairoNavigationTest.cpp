/*
 * Tests that the cairo drawing device carries a document's navigation into the PDF it writes:
 * named destinations reach the name tree, page links become link annotations, and an outline
 * becomes the PDF outline. Each test draws with the device of a CairoPDF, finishes the file,
 * checks it with qpdf and reads it back through QpdfView to compare names, rectangles and
 * destination arrays. The expected positions keep x and give y as 75 minus the device's y, as the
 * worked numbers below show. Other tests call CreateOutlineItems directly on chains 100000 deep,
 * and use SetDocumentPages to write only some of a document's pages, so that targets outside them
 * are left out.
 */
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
    // Rectangle corners in the device's page units; the annotation test below traces how they
    // become a PDF /Rect.
    double x0, y0, x1, y1;
    // May be null; such a link yields no annotation in PageLinksToURIsAndNamesBecomeAnnotations.
    std::unique_ptr<XDestination> destination;
    // Owns the rest of the list, so freeing the head frees every link.
    std::unique_ptr<TestLink> next;
};

// Something visible, so that the page keeps its link annotations.
void Mark(XCairoDrawingContext &device) {
    device.FillPath(*RectanglePath(0, 0, 5, 5), false, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
}

// Wraps a destination, which may be null, in an entry whose child and sibling pointers start null;
// callers link entries afterwards through firstChild and nextSibling.
std::unique_ptr<XOutlineNode> Node(const char *title, std::unique_ptr<XDestination> destination) {
    auto node = std::make_unique<XOutlineNode>();
    node->SetTitle(title, 0);
    node->destination = std::move(destination);
    return node;
}

// Both points of the goto destination are the same (x, y); the expected /XYZ arrays take x from it
// unchanged.
std::unique_ptr<XDestination> PageTarget(int32_t page, double x, double y) {
    return std::make_unique<XGotoDestination>(page, 0, XPoint(x, y), XPoint(x, y));
}

// Every named target sits at the fixed point (1, 2) of `page`; that point is what A2 resolves to,
// as (1, 73), when its name matches nothing.
std::unique_ptr<XDestination> NamedTarget(const char *name, int32_t page) {
    return std::make_unique<XNamedDestination>(name, page, 0, XPoint(1, 2), XPoint(1, 2));
}

// Gives the device the outline, which must print nothing, and completes a file qpdf finds clean.
void WriteOutlineAndFinish(CairoPDF &pdf, const XOutlineNode &outline) {
    // Capture starts before WriteOutline so that any report it prints, such as the one the next
    // test expects, makes the empty-string check fail.
    testing::internal::CaptureStdout();
    pdf.Device().WriteOutline(&outline);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
}

// A chain of `depth` entries, each the only child of the one before, all leading to `page`; `last` is
// the deepest.
std::unique_ptr<XOutlineNode> OutlineChain(int depth, int32_t page, XOutlineNode *&last) {
    // The top entry starts as the deepest; each loop pass hangs a new entry under the current
    // deepest, so afterwards `last` is entry depth-1.
    auto outline = Node("0", PageTarget(page, 0, 0));
    last = outline.get();
    for (int i = 1; i < depth; ++i) {
        last->firstChild = Node("n", PageTarget(page, 0, 0));
        last = last->firstChild.get();
    }
    return outline;
}

} // namespace

TEST(CairoNavigation, NamedDestinationsReachTheNameTreeAlsoFromInsideGroups) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    Mark(device);
    // The second argument is the length of the name to use: 5 takes all of "first", while 6 below
    // cuts "second-and-more" to "second", as the expected set shows.
    EXPECT_NE(device.AddNamedDestination("first", 5, 0, XPoint(10, 20)), nullptr);
    // The name added inside a mask's group must still reach the document's name tree.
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
    // An empty name of length 0 yields no destination and adds nothing to the set.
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
    // Registering this name lets the "target" link become a /Dest annotation.
    device.AddNamedDestination("target", 6, 0, XPoint(0, 0));
    // Newest first, as the page keeps them.
    auto links = std::make_unique<TestLink>(
        TestLink{10, 20, 40, 30, std::make_unique<XURIDestination>("https://example.com/", 0), nullptr});
    links->next = std::make_unique<TestLink>(TestLink{50, 20, 70, 35, NamedTarget("target", 0), nullptr});
    // The links with an empty name, a plain page target and no destination at all give no
    // annotation, leaving the two the size check expects.
    links->next->next = std::make_unique<TestLink>(TestLink{0, 0, 10, 10, NamedTarget("", 0), nullptr});
    links->next->next->next =
        std::make_unique<TestLink>(TestLink{0, 0, 10, 10, PageTarget(0, 0, 0), nullptr});
    links->next->next->next->next = std::make_unique<TestLink>(TestLink{0, 0, 10, 10, nullptr, nullptr});
    device.AddPageLinks(links.get());
    ASSERT_TRUE(pdf.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(pdf.Path()));
    QpdfView view(pdf.Path());
    // Only the first page carries links.
    const json &annots = view.Page(0).at("/Annots");
    ASSERT_EQ(annots.size(), 2u);
    const json &uri = view.Resolve(annots[0]);
    EXPECT_EQ(view.Resolve(uri.at("/A")).at("/URI"), "u:https://example.com/");
    // y is flipped against the page height: the link's 20..30 becomes 75-30=45 to 75-20=55, while
    // x stays 10..40.
    EXPECT_EQ(uri.at("/Rect"), json::array({10, 45, 40, 55}));
    const json &named = view.Resolve(annots[1]);
    EXPECT_EQ(named.at("/Dest"), "u:target");
    // Likewise 20..35 becomes 75-35=40 to 75-20=55.
    EXPECT_EQ(named.at("/Rect"), json::array({50, 40, 70, 55}));
}

TEST(CairoNavigation, OutlineEndsItsLevelAtAnEntryWithoutDestination) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    Mark(device);
    device.AddNamedDestination("n1", 2, 0, XPoint(7, 8));
    pdf.NextPage();
    Mark(device);

    // A's point (10, 20) on page 1 becomes /XYZ 10 55 on the second page.
    auto outline = Node("A", PageTarget(1, 10, 20));
    outline->firstChild = Node("A1", NamedTarget("n1", 1));
    // A name not registered with AddNamedDestination still gives an entry, which points at its
    // target's own page and point (1, 2).
    outline->firstChild->nextSibling = Node("A2", NamedTarget("unknown", 1));
    // B, without a destination, ends the top level: neither B nor C appears, so only A remains.
    outline->nextSibling = Node("B", nullptr);
    outline->nextSibling->nextSibling = Node("C", PageTarget(0, 0, 0));
    WriteOutlineAndFinish(pdf, *outline);

    QpdfView view(pdf.Path());
    const json &items = view.Outlines();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["title"], "A");
    EXPECT_EQ(items[0]["dest"], json::array({view.PageReference(1), "/XYZ", 10, 55, 0}));
    ASSERT_EQ(items[0]["kids"].size(), 2u);
    EXPECT_EQ(items[0]["kids"][0]["title"], "A1");
    // n1 was added on page 0 at (7, 8), so A1 leads there at 7, 75-8=67, not to the page its
    // target names.
    EXPECT_EQ(items[0]["kids"][0]["dest"], json::array({view.PageReference(0), "/XYZ", 7, 67, 0}));
    EXPECT_EQ(items[0]["kids"][1]["title"], "A2");
    EXPECT_EQ(items[0]["kids"][1]["dest"], json::array({view.PageReference(1), "/XYZ", 1, 73, 0}));
}

TEST(CairoNavigation, OutlineEntryWhoseDestinationCannotBeExpressedIsReported) {
    // Kind 0 tries a URI destination and kind 1 an empty name; neither can be written as an
    // outline target.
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
        // The report is printed once, and the level stops at B, dropping C with it.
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
    XOutlineNode *last = nullptr;
    auto outline = OutlineChain(kDepth, 0, last);
    // Calling CreateOutlineItems directly lets the built items be walked before the file is
    // finished.
    std::unique_ptr<XPDFOutlineItem> items = pdf.Device().CreateOutlineItems(outline.get());
    int depth = 0;
    // Levels are counted by following first children only; each chain entry has exactly one.
    for (const XPDFOutlineItem *item = items.get(); item; item = item->firstChild.get())
        ++depth;
    EXPECT_EQ(depth, kDepth);
    ASSERT_TRUE(pdf.Finish());
}

// A PDF of pages 3 and 4 (indices 2 and 3) of a 6-page document: links and outline entries that lead to
// the document's other pages are left out, an entry's children taking its place ahead of its following
// siblings; those that lead into the PDF stay, and so do those that lead to a page the document lacks.
TEST(CairoNavigation, LinksAndOutlineEntriesToPagesLeftOutAreLeftOut) {
    CairoPDF pdf;
    XCairoDrawingContext &device = pdf.Device();
    // Six document pages, of which indices 2 through 3 are written, so document page 2 is PDF page
    // 0 and page 3 is PDF page 1.
    device.SetDocumentPages(6, 2, 3);
    Mark(device);
    // Registered on document page 2, which is written, so the "here" link stays.
    device.AddNamedDestination("here", 4, 2, XPoint(0, 0));
    auto links = std::make_unique<TestLink>(
        TestLink{10, 20, 40, 30, std::make_unique<XURIDestination>("https://example.com/", 0), nullptr});
    links->next = std::make_unique<TestLink>(TestLink{10, 40, 40, 50, NamedTarget("here", 2), nullptr});
    links->next->next =
        std::make_unique<TestLink>(TestLink{10, 60, 40, 70, NamedTarget("before", 1), nullptr});
    // "before" on page 1 and "after" on page 4 lie outside the written pages and are dropped; "99"
    // names a page the document lacks and stays.
    links->next->next->next =
        std::make_unique<TestLink>(TestLink{10, 80, 40, 90, NamedTarget("after", 4), nullptr});
    links->next->next->next->next =
        std::make_unique<TestLink>(TestLink{10, 100, 40, 110, NamedTarget("99", 99), nullptr});
    device.AddPageLinks(links.get());
    pdf.NextPage();
    Mark(device);

    // A (page 1, out) {A1 (page 3) {A1a (page 6, out)}, A2 (none), A3 (page 4)}, B (named, page 2, out)
    // {B1 (page 4)}, C (page 4), D (page 9 of 6).
    auto outline = Node("A", PageTarget(0, 0, 0));
    outline->firstChild = Node("A1", PageTarget(2, 5, 6));
    // A1a on page 6 is left out and has no children, so A1 ends up with none.
    outline->firstChild->firstChild = Node("A1a", PageTarget(5, 0, 0));
    outline->firstChild->nextSibling = Node("A2", nullptr);
    outline->firstChild->nextSibling->nextSibling = Node("A3", PageTarget(3, 0, 0));
    // B is left out; its child B1 takes its place ahead of C.
    outline->nextSibling = Node("B", NamedTarget("elsewhere", 1));
    outline->nextSibling->firstChild = Node("B1", PageTarget(3, 7, 8));
    outline->nextSibling->nextSibling = Node("C", PageTarget(3, 0, 0));
    // Page index 8 is past the document's six pages, so D stays, with no page number.
    outline->nextSibling->nextSibling->nextSibling = Node("D", PageTarget(8, 0, 0));
    WriteOutlineAndFinish(pdf, *outline);

    QpdfView view(pdf.Path());
    std::set<std::string> targets;
    for (const json &annotation : view.Page(0).at("/Annots")) {
        const json &link = view.Resolve(annotation);
        targets.insert(link.contains("/A") ? view.Resolve(link.at("/A")).at("/URI").get<std::string>()
                                           : link.at("/Dest").get<std::string>());
    }
    EXPECT_EQ(targets, (std::set<std::string>{"u:https://example.com/", "u:here", "u:99"}));

    // A2, without a destination, ends A's children: A3 is not reached.
    const json &items = view.Outlines();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["title"], "A1");
    // A1's (5, 6) on document page 2 lands on PDF page 0 as 5, 75-6=69.
    EXPECT_EQ(items[0]["dest"], json::array({view.PageReference(0), "/XYZ", 5, 69, 0}));
    EXPECT_TRUE(items[0]["kids"].empty());
    EXPECT_EQ(items[1]["title"], "B1");
    EXPECT_EQ(items[1]["dest"], json::array({view.PageReference(1), "/XYZ", 7, 67, 0}));
    EXPECT_EQ(items[2]["title"], "C");
    // Document page index 3 is the second page of the PDF.
    EXPECT_EQ(items[2]["destpageposfrom1"], 2);
    EXPECT_EQ(items[3]["title"], "D");
    EXPECT_TRUE(items[3]["destpageposfrom1"].is_null());
}

// Entries left out one inside the other, a hundred thousand deep, hand their places down without recursion.
TEST(CairoNavigation, DeepOutlineOfEntriesLeftOutIsBuiltWithoutRecursion) {
    constexpr int kDepth = 100000;
    CairoPDF pdf;
    // Of two document pages only index 1 is written, so the whole chain, all on page 0, is left
    // out.
    pdf.Device().SetDocumentPages(2, 1, 1);
    Mark(pdf.Device());
    XOutlineNode *last = nullptr;
    auto outline = OutlineChain(kDepth, 0, last);
    // The deepest entry's two children, on the written page, rise to the top level ahead of the
    // chain's sibling "last".
    last->firstChild = Node("kept", PageTarget(1, 0, 0));
    last->firstChild->nextSibling = Node("kept too", PageTarget(1, 0, 0));
    outline->nextSibling = Node("last", PageTarget(1, 0, 0));
    std::unique_ptr<XPDFOutlineItem> items = pdf.Device().CreateOutlineItems(outline.get());
    std::vector<std::string> titles;
    for (const XPDFOutlineItem *item = items.get(); item; item = item->nextSibling.get()) {
        titles.push_back(item->title);
        // No surviving entry keeps a child, since every ancestor was dropped.
        EXPECT_EQ(item->firstChild, nullptr);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"kept", "kept too", "last"}));
    ASSERT_TRUE(pdf.Finish());
}

TEST(CairoNavigation, DeviceWithoutNavigationKeepsNoDestinations) {
    ScratchFolder folder;
    const std::string path = folder.File("plain.pdf");
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), kPagePoints, kPagePoints);
    cairo_t *cr = cairo_create(surface);
    {
        // With a null second argument the device has no navigation: the destination is refused and
        // the outline is taken without harming the status or the file; the block destroys the
        // device before its context and surface are torn down.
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
