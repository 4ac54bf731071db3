#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"
#include "outline/XGotoDestination.h"
#include "outline/XNamedDestination.h"
#include "outline/XOutlineNode.h"
#include "outline/XURIDestination.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<XPSOutlineExportEntry>;

std::unique_ptr<XOutlineNode> Entry(const std::string &title, int32_t page, double x = 0, double y = 0) {
    auto node = std::make_unique<XOutlineNode>();
    node->SetTitle(title);
    node->destination = std::make_unique<XGotoDestination>(page, 0, XPoint(x, y), XPoint(0, 0));
    return node;
}

// Siblings joined in the order given.
std::unique_ptr<XOutlineNode> Chain(std::unique_ptr<XOutlineNode> first, std::unique_ptr<XOutlineNode> second,
                                    std::unique_ptr<XOutlineNode> third = nullptr) {
    second->nextSibling = std::move(third);
    first->nextSibling = std::move(second);
    return first;
}

// A compact text of exported entries: "[title page (x,y) [children] ...]".
std::string Describe(const Entries &entries) {
    std::string text = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const XPSOutlineExportEntry &entry = entries[i];
        if (i > 0)
            text += " ";
        text += entry.title + " " + std::to_string(entry.pageNumber) + " (" +
                std::to_string(static_cast<int>(entry.leftPosition)) + "," +
                std::to_string(static_cast<int>(entry.topPosition)) + ")";
        if (!entry.subOutlines.empty())
            text += " " + Describe(entry.subOutlines);
    }
    return text + "]";
}

std::string Export(std::unique_ptr<XOutlineNode> outline) {
    XPSDocument document;
    document.outline = outline.release();
    Entries entries;
    CopyXPSOutlineToArray(document, &entries);
    return Describe(entries);
}

// Levels of sub-outlines along the first entries, counting the top level.
int DepthOfFirst(const Entries &top) {
    int depth = 0;
    for (const Entries *entries = &top; !entries->empty(); entries = &entries->front().subOutlines)
        ++depth;
    return depth;
}

} // namespace

TEST(OutlineExport, SiblingsAreAppendedLastFirst) {
    EXPECT_EQ(Export(Chain(Entry("one", 0, 5, 7), Entry("two", 1), Entry("three", 2, 1.5, 300))),
              "[three 2 (1,300) two 1 (0,0) one 0 (5,7)]");
}

TEST(OutlineExport, ChildrenGoIntoSubOutlines) {
    auto parent = Entry("parent", 0);
    parent->firstChild = Chain(Entry("a", 1), Entry("b", 2));
    parent->firstChild->firstChild = Entry("deep", 3);
    EXPECT_EQ(Export(Chain(std::move(parent), Entry("after", 4))),
              "[after 4 (0,0) parent 0 (0,0) [b 2 (0,0) a 1 (0,0) [deep 3 (0,0)]]]");
}

TEST(OutlineExport, EntriesWithoutTitleOrPageAreLeftOutWithTheirChildren) {
    auto untitled = Entry("", 1);
    untitled->firstChild = Entry("hidden", 2);
    auto toWeb = std::make_unique<XOutlineNode>();
    toWeb->SetTitle(std::string("web"));
    toWeb->destination = std::make_unique<XURIDestination>("http://example.com/", 0);
    auto nowhere = std::make_unique<XOutlineNode>();
    nowhere->SetTitle(std::string("nowhere"));
    nowhere->nextSibling = Entry("kept", 3);
    EXPECT_EQ(Export(Chain(std::move(untitled), std::move(toWeb), std::move(nowhere))), "[kept 3 (0,0)]");
}

TEST(OutlineExport, NamedTargetsGiveTheirPage) {
    auto node = std::make_unique<XOutlineNode>();
    node->SetTitle(std::string("named"));
    node->destination = std::make_unique<XNamedDestination>("Intro", 6, 0, XPoint(2, 3), XPoint(0, 0));
    EXPECT_EQ(Export(std::move(node)), "[named 6 (2,3)]");
}

TEST(OutlineExport, EntriesAreAddedAfterThoseAlreadyInTheArray) {
    XPSDocument document;
    document.outline = Chain(Entry("one", 0), Entry("two", 1)).release();
    Entries entries(1);
    entries[0].title = "earlier";
    CopyXPSOutlineToArray(document, &entries);
    EXPECT_EQ(Describe(entries), "[earlier 0 (0,0) two 1 (0,0) one 0 (0,0)]");
}

TEST(OutlineExport, LongOutlinesAreWholeAndDeepOnesAreCutAtTheNestingLimit) {
    auto root = Entry("root", 0);
    XOutlineNode *last = root.get();
    for (int i = 0; i < 100000; ++i) {
        last->firstChild = Entry("d", 1);
        last = last->firstChild.get();
    }
    std::unique_ptr<XOutlineNode> chain = std::move(root);
    for (int i = 0; i < 100000; ++i) {
        auto next = Entry("s", 2);
        next->nextSibling = std::move(chain);
        chain = std::move(next);
    }
    XPSDocument document;
    document.outline = chain.release();
    Entries entries;
    CopyXPSOutlineToArray(document, &entries);
    ASSERT_EQ(entries.size(), 100001u);
    EXPECT_EQ(entries.front().title, "root");
    EXPECT_EQ(DepthOfFirst(entries), 256);
}

TEST(OutlineExport, NothingHappensWithoutAnOutline) {
    XPSDocument document;
    Entries entries;
    CopyXPSOutlineToArray(document, &entries);
    EXPECT_TRUE(entries.empty());
    document.outline = Entry("one", 0).release();
    CopyXPSOutlineToArray(document, nullptr);
}
