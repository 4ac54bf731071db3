/*
 * Tests page loading. LoadXPSPage reads a page's markup, takes the page's Width and Height and
 * keeps its parsed FixedPage element, while GetXPSPage, GetXPSPageSize and GetXPSPageMediaBox look
 * up pages by index. Documents come from Open in RenderFixtures, and Load captures both the error
 * code and the printed message of a load. The cases cover size parsing, bad roots,
 * markup-compatibility roots, remembered failures, page bounds, UTF-16 parts and FitScale
 * rounding.
 */
#include "CapturedCall.h"
#include "RenderFixtures.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace RenderFixtures;

namespace {

struct LoadResult {
    int code = 0;
    std::string output;
};

// Returns the thrown code together with whatever the load printed; the code stays 0 when nothing
// is thrown.
LoadResult Load(XPSPage &page) {
    const auto [code, output] = CodeAndOutput([&] { LoadXPSPage(page); });
    return {code, output};
}

// Binds mc to the markup-compatibility namespace and the xps prefix to the XPS namespace, so a
// Choice with Requires=xps names a namespace the loader knows.
std::string AlternatePage(std::string_view choices) {
    return "<mc:AlternateContent xmlns:mc=\"" + std::string(kMCNamespace) + "\" xmlns:xps=\"" +
           std::string(kXPSNamespace) + "\">" + std::string(choices) + "</mc:AlternateContent>";
}

} // namespace

TEST(PageLoad, FixedPageSizeReplacesTheDeclaredSize) {
    // Before loading, page.width holds the size the package declared; loading replaces it with the
    // FixedPage's own size and cuts 816.9 down to 816.
    auto doc = Open({{Page("", R"(Width="816.9" Height="1056")"), {}}});
    XPSPage &page = *doc->document.pages;
    EXPECT_EQ(page.width, 50);
    const LoadResult result = Load(page);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(page.width, 816);
    EXPECT_EQ(page.height, 1056);
    ASSERT_NE(GetXPSFixedPage(page), nullptr);
    EXPECT_EQ(GetXPSFixedPage(page)->name, "FixedPage");
}

TEST(PageLoad, FixedPageSizesAreNumbersWithTheirFractionCut) {
    struct Case {
        std::string width, height;
        int32_t expectedWidth, expectedHeight;
    };
    // Each size is read as a floating-point number and its fraction is dropped, so 4.809e2 is
    // 480.9 and gives 480; unreadable text and values out of range, such as 1e999, give 0.
    const Case cases[] = {
        {"8.16e2", "1.056e3", 816, 1056},
        {"1e7", "1E3", 10000000, 1000},
        {"640.9", "4.809e2", 640, 480},
        {"x", "1e999", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width + " x " + c.height);
        auto doc = Open({{Page("", "Width=\"" + c.width + "\" Height=\"" + c.height + "\""), {}}});
        XPSPage &page = *doc->document.pages;
        EXPECT_EQ(Load(page).code, 0);
        EXPECT_EQ(page.width, c.expectedWidth);
        EXPECT_EQ(page.height, c.expectedHeight);
    }
}

TEST(PageLoad, BadRootsAndMissingSizesFailWithTheirCodeAndMessage) {
    struct Case {
        std::string markup;
        int code;
        std::string output;
    };
    // The (But found X) suffix appears only when some other element was found. A Choice that
    // requires an undeclared prefix and has no Fallback finds nothing, and a syntax error prints
    // nothing here.
    const Case cases[] = {
        {Page("", R"(Height="10")"), kXPSMissingWidth, "FixedPage missing required attribute: Width"},
        {Page("", R"(Width="10")"), kXPSMissingHeight, "FixedPage missing required attribute: Height"},
        {"<Canvas/>", kXPSNotFixedPage, "Expected FixedPage element (But found Canvas)"},
        {AlternatePage(R"(<mc:Choice Requires="zz"><FixedPage/></mc:Choice>)"), kXPSNotFixedPage,
         "Expected FixedPage element"},
        {AlternatePage(R"(<mc:Fallback><Canvas/></mc:Fallback>)"), kXPSNotFixedPage,
         "Expected FixedPage element (But found Canvas)"},
        {"<FixedPage Width=\"1\" Height=\"1\"><!DOCTYPE x></FixedPage>", kXMLSyntaxError, ""},
    };
    for (const Case &c : cases) {
        auto doc = Open({{c.markup, {}}});
        const LoadResult result = Load(*doc->document.pages);
        EXPECT_EQ(result.code, c.code) << c.markup;
        EXPECT_EQ(result.output, c.output) << c.markup;
    }
}

// The failure is kept on the page: a second load throws the same code without printing again,
// which shows the part was not read again, and no FixedPage is kept.
TEST(PageLoad, APageThatFailedFailsAgainWithoutBeingReadAgain) {
    auto doc = Open({{Page("", R"(Width="10")"), {}}});
    XPSPage &page = *doc->document.pages;
    EXPECT_EQ(Load(page).code, kXPSMissingHeight);
    const LoadResult again = Load(page);
    EXPECT_EQ(again.code, kXPSMissingHeight);
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(GetXPSFixedPage(page), nullptr);
}

// Requires=xps names the XPS namespace, so that Choice gives width 11; a Choice that needs any
// other namespace is passed over for the Fallback's 22.
TEST(PageLoad, AlternateContentRootUsesTheChoiceItsNamespacesAllow) {
    struct Case {
        std::string choices;
        int width;
    };
    const Case cases[] = {
        {R"(<mc:Choice Requires="xps"><FixedPage Width="11" Height="1"/></mc:Choice>)"
         R"(<mc:Fallback><FixedPage Width="22" Height="1"/></mc:Fallback>)",
         11},
        {R"(<mc:Choice Requires="other" xmlns:other="http://example.com/x"><FixedPage Width="11" Height="1"/></mc:Choice>)"
         R"(<mc:Fallback><FixedPage Width="22" Height="1"/></mc:Fallback>)",
         22},
    };
    for (const Case &c : cases) {
        auto doc = Open({{AlternatePage(c.choices), {}}});
        XPSPage &page = *doc->document.pages;
        EXPECT_EQ(Load(page).code, 0);
        EXPECT_EQ(page.width, c.width);
        EXPECT_NE(GetXPSFixedPage(page), nullptr);
    }
}

// A part with only a declaration and a comment has no root element; it still loads with code 0,
// and rendering logs only PageEnd.
TEST(PageLoad, PartWithoutElementsLoadsAndRendersNothing) {
    auto doc = Open({{"<?xml version=\"1.0\"?>\n<!-- nothing -->", {}}});
    const Rendered rendered = Render(*doc, 0);
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(rendered.log, (std::vector<std::string>{"PageEnd"}));
}

// GetXPSPage loads the page, so tree is set, and makes it current; an index past the last page or
// below zero throws kXPSNoSuchPage.
TEST(PageLoad, GetPageMakesItCurrentAndRefusesPagesBeyondTheList) {
    auto doc = Open({{Page(""), {}}, {Page(""), {}}});
    XPSPage &second = GetXPSPage(doc->document, 1);
    EXPECT_EQ(doc->document.currentPage, &second);
    EXPECT_EQ(second.index, 1);
    ASSERT_NE(second.tree, nullptr);
    for (int n : {2, -1}) {
        try {
            GetXPSPage(doc->document, n);
            ADD_FAILURE() << n;
        } catch (const XException &e) {
            EXPECT_EQ(e.code, kXPSNoSuchPage);
        }
    }
}

TEST(PageLoad, MediaBoxFollowsTheResolution) {
    auto doc = Open({{Page(""), {}}});
    SetXPSResolution(doc->document, 72);
    XPSPage &page = GetXPSPage(doc->document, 0);
    const XRect box = GetXPSPageMediaBox(page);
    EXPECT_EQ(box, (XRect{0, 0, 75, 150}));
}

// GetXPSPageSize reads only the FixedPage start tag and skips a leading declaration and comment,
// so the unfinished <Path after the tag does no harm; at the default resolution sizes come back as
// written, 816.5 included. A wrong element name, an unclosed start tag or an empty part give
// XRect::Empty(), while a missing Height or an unreadable value gives 0 for that side.
TEST(PageSize, ReadFromTheFixedPageStartTagOnly) {
    struct Case {
        std::string markup;
        XRect size;
    };
    const std::string ns = std::string(kXPSNamespace);
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><!-- a > b --><FixedPage xmlns=\"" + ns +
             "\" Width=\"816.5\" Height=\"10\" Name=\"a&gt;b\"><Path",
         XRect{0, 0, 816.5, 10}},
        {"<FixedPage Width=\"20\" Height=\"30\"/>", XRect{0, 0, 20, 30}},
        {"<FixedPage Width=\"20\">", XRect{0, 0, 20, 0}},
        {"<FixedPageX Width=\"20\" Height=\"30\"/>", XRect::Empty()},
        {"<Canvas Width=\"20\" Height=\"30\"/>", XRect::Empty()},
        {"<FixedPage Width=\"20\" Height=\"30\"", XRect::Empty()},
        {"", XRect::Empty()},
        {"<FixedPage Width=\"nan\" Height=\"1e999\"/>", XRect{0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        auto doc = Open({{c.markup, {}}});
        EXPECT_EQ(GetXPSPageSize(doc->document, 0), c.size) << c.markup;
    }
}

// FF FE followed by a zero byte after each ASCII character makes this UTF-16 little-endian text.
// At resolution 192 the 40 by 50 page comes back as 80 by 100.
TEST(PageSize, UTF16PartsAreRead) {
    const std::string text = "<FixedPage Width=\"40\" Height=\"50\"></FixedPage>";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    auto doc = Open({{utf16, {}}});
    SetXPSResolution(doc->document, 192);
    EXPECT_EQ(GetXPSPageSize(doc->document, 0), (XRect{0, 0, 80, 100}));
    try {
        GetXPSPageSize(doc->document, 1);
        ADD_FAILURE();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kXPSNoSuchPage);
    }
}

// The expected scales are computed in the loop: s is the smaller of bw/w and bh/h, and each side's
// scale is floor(s*side)/side. For 100 by 50 into 30 by 30, s is 0.3, and 30 and 15 are already
// whole, so both scales stay 0.3; a zero side or a non-finite box gives 0 for both.
TEST(FitScale, ScalesRoundDownToWholeUnits) {
    struct Case {
        double w, h, bw, bh, sx, sy;
    };
    const Case cases[] = {
        {100, 50, 30, 30, 0.3, 0.3},
        {3, 7, 10, 10, 3.0 / 3, 10.0 / 7},
        {0, 10, 10, 10, 0, 0},
        {10, 10, NAN, 10, 0, 0},
    };
    for (const Case &c : cases) {
        // Starting from -1 shows that FitScale writes both outputs even in the invalid cases.
        double sx = -1, sy = -1;
        FitScale(c.w, c.h, c.bw, c.bh, sx, sy);
        const double s = std::min(c.bw / c.w, c.bh / c.h);
        const bool valid = c.w > 0 && c.h > 0 && std::isfinite(c.bw);
        EXPECT_DOUBLE_EQ(sx, valid ? std::floor(s * c.w) / c.w : 0);
        EXPECT_DOUBLE_EQ(sy, valid ? std::floor(s * c.h) / c.h : 0);
    }
}
