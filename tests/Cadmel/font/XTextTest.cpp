#include "font/XText.h"

#include "../geometry/GeometryPrinting.h"

#include "XException.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Stands in for a font: every glyph's box is the unit square scaled by (glyph + 1), mapped by the matrix.
XRect SquareGlyphBounds(XFont *, int32_t glyph, const XMatrix &m) {
    const double size = glyph + 1;
    return XRect::Transform(m, XRect{0, 0, size, size});
}

XText MakeRun() {
    return XText(nullptr, XMatrix(10, 0, 0, 10, 0, 0), XMatrix(), 10, false);
}

std::string PrintToString(const XText &run, int indent) {
    testing::internal::CaptureStdout();
    XText::Print(run, indent);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(XText, NewRunHasNoItems) {
    const XText run = MakeRun();
    EXPECT_EQ(run.GetCount(), 0);
    EXPECT_EQ(run.GetCapacity(), 0);
    EXPECT_EQ(run.m_FontSize, 10);
    EXPECT_EQ(run.m_Sideways, 0u);
    EXPECT_EQ(XText(nullptr, XMatrix(), XMatrix(), 1, true).m_Sideways, 1u);
}

TEST(XText, CapacityStartsAt50AndDoublesWhenTheNextItemWouldFillIt) {
    XText run = MakeRun();
    run.AddGlyph(1, 'a', 0, 0);
    EXPECT_EQ(run.GetCapacity(), 50);
    for (int i = 2; i <= 49; ++i)
        run.AddGlyph(i, 'a', i, 0);
    EXPECT_EQ(run.GetCapacity(), 50);
    run.AddGlyph(50, 'a', 50, 0);
    EXPECT_EQ(run.GetCapacity(), 100);
    EXPECT_EQ(run.GetCount(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(run.GetItems()[i].glyph, i + 1);
        EXPECT_EQ(run.GetItems()[i].x, i == 0 ? 0 : i + 1);
    }
    for (int i = 51; i <= 100; ++i)
        run.AddGlyph(i, 'a', i, 0);
    EXPECT_EQ(run.GetCapacity(), 200);
    EXPECT_EQ(run.GetCount(), 100);
    EXPECT_EQ(run.GetItems()[99].glyph, 100);
}

TEST(XText, ItemsKeepGlyphUnicodeAndPosition) {
    XText run = MakeRun();
    run.AddGlyph(-1, 0x263A, 1.5, -2.5);
    const XTextItem &item = run.GetItems()[0];
    EXPECT_EQ(item.glyph, -1);
    EXPECT_EQ(item.unicode, 0x263A);
    EXPECT_EQ(item.x, 1.5);
    EXPECT_EQ(item.y, -2.5);
}

TEST(XText, BoundsUniteTheGlyphBoxesUnderTheCtmWidenedByOne) {
    struct Case {
        std::string name;
        std::vector<XTextItem> items;
        XMatrix ctm;
        XRect expected;
    };
    const Case cases[] = {
        {"empty run", {}, {}, {0, 0, 0, 0}},
        {"one glyph at its origin", {{100, 200, 0, 'a'}}, {}, {99, 199, 111, 211}},
        {"two glyphs", {{0, 0, 0, 'a'}, {50, -5, 1, 'b'}}, {}, {-1, -6, 71, 16}},
        {"later negative glyphs are left out", {{0, 0, 0, 'a'}, {500, 500, -1, ' '}}, {}, {-1, -1, 11, 11}},
        {"a negative first glyph counts", {{0, 0, -1, 'a'}, {500, 500, -1, ' '}}, {}, {-1, -1, 1, 1}},
        {"the ctm applies after the glyph position", {{1, 2, 0, 'a'}}, {2, 0, 0, -1, 5, 5}, {6, -8, 28, 4}},
    };
    for (const Case &c : cases) {
        XText run = MakeRun();
        for (const XTextItem &item : c.items)
            run.AddGlyph(item.glyph, item.unicode, item.x, item.y);
        EXPECT_EQ(XText::GetBounds(run, c.ctm, SquareGlyphBounds), c.expected) << c.name;
    }
}

TEST(XText, BoundsUseTheTextMatrixForSidewaysRuns) {
    // A quarter turn of the glyph square: x from -10 to 0, y from 0 to 10, around the glyph origin.
    XText run(nullptr, XMatrix(XMatrix(10, 0, 0, 10, 0, 0), XMatrix::Rotate(90)), XMatrix::Rotate(90), 10,
              true);
    run.AddGlyph(0, 'a', 100, 100);
    EXPECT_EQ(XText::GetBounds(run, XMatrix(), SquareGlyphBounds), (XRect{89, 99, 101, 111}));
}

TEST(XText, PrintWritesEveryItemEscapingMarkupCharacters) {
    XText run = MakeRun();
    run.AddGlyph(36, 'A', 12.5, 100);
    run.AddGlyph(9, '&', 0.125, -3);
    run.AddGlyph(3, 0x263A, 1e7, 1.0 / 3);
    run.AddGlyph(4, 127, 0, 0);
    EXPECT_EQ(PrintToString(run, 2), "  <g ucs=\"A\" gid=\"36\" x=\"12.5\" y=\"100\" />\n"
                                     "  <g ucs=\"U+0026\" gid=\"9\" x=\"0.125\" y=\"-3\" />\n"
                                     "  <g ucs=\"U+263A\" gid=\"3\" x=\"1e+07\" y=\"0.333333\" />\n"
                                     "  <g ucs=\"U+007F\" gid=\"4\" x=\"0\" y=\"0\" />\n");
    EXPECT_EQ(PrintToString(MakeRun(), 0), "");
}

TEST(XText, PrintIgnoresTheUsersLocale) {
    const char *names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    for (const char *name : names)
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    XText run = MakeRun();
    run.AddGlyph(1, 'x', 1.5, 2.25);
    const std::string printed = PrintToString(run, 0);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(printed, "<g ucs=\"x\" gid=\"1\" x=\"1.5\" y=\"2.25\" />\n");
}
