/*
 * Tests the writers that turn a text page into output. These are raw plain text, nested HTML with
 * style classes, XML with boxes, a CSS style sheet, and wide text with integer boxes, along with
 * the paragraph split. Written runs a writer on an unlimited MemoryOutputStream and returns the
 * bytes. ExpectFailureReported then reruns the same writer on streams capped at each shorter
 * length and requires false each time, so every write's result has to be passed back up.
 * PageXMLPrint builds one styled span whose odd coordinates and escaped characters are shared by
 * the XML tests.
 */
#include "PageTextFixtures.h"
#include "pagetext/XTextStyleList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Writer = std::function<bool(XOutputStream &)>;

std::string Written(const Writer &write) {
    MemoryOutputStream stream;
    // Checking success here means every caller also requires the writer to succeed on a stream
    // with no limit.
    EXPECT_TRUE(write(stream));
    return stream.Bytes();
}

// Every stream that refuses some part of the output makes the writer report failure.
void ExpectFailureReported(const Writer &write) {
    // The limit takes every value from 0 to one byte short of the full output, so a write refused
    // at any point must make the writer return false. The assertion keeps the loop from passing by
    // running zero times.
    const std::size_t total = Written(write).size();
    ASSERT_GT(total, 0u);
    for (std::size_t limit = 0; limit < total; ++limit) {
        MemoryOutputStream stream(limit);
        EXPECT_FALSE(write(stream)) << "accepted " << limit << " of " << total << " bytes";
    }
}

XTextPage SingleLinePage(std::initializer_list<XTextSpan> spans) {
    XTextPage page;
    AddLine(page, spans);
    return page;
}

// Unlike ExportPlainText, this writes every character as it is, including double spaces, controls
// and private use. It ends each block with a bare LF.
TEST(PagePlainTextPrint, WritesEveryCharacterAsUTF8WithALineEndPerBlock) {
    XTextPage page;
    AddLine(page, {MakeSpan(nullptr, U"a  b", 0)});
    AddLine(page, {MakeSpan(nullptr, U"\U0001D400\x01\uE000", 0)});
    EXPECT_EQ(Written([&](XOutputStream &s) { return page.PrintPlainText(s); }),
              "a  b\n\xF0\x9D\x90\x80\x01\xEE\x80\x80\n");
    ExpectFailureReported([&](XOutputStream &s) { return page.PrintPlainText(s); });
}

TEST(PageHTMLPrint, NestsBlocksLinesAndStyledSpans) {
    XTextStyleList styles;
    XTextStyle *body = styles.Lookup(nullptr, 0, 0, 10);
    XTextStyle *large = styles.Lookup(nullptr, 0, 0, 12);
    XTextPage page;
    AddLine(page,
            {MakeSpan(body, U"a<b", 0), MakeSpan(body, U">", 30), MakeSpan(large, U"&\u00E9\x1F\x7F", 40)});
    AddLine(page, {MakeSpan(body, U"x\U0001D400", 0)});
    const Writer write = [&](XOutputStream &s) { return page.PrintHTML(s); };
    // The first two spans share a style and are written inside one s0 element, while the larger
    // style gets s1. Class numbers follow the order of Lookup. '<', '>' and '&' use named
    // entities, non-ASCII characters and controls below 0x20 become hex references, and 0x7F is
    // written raw. Each block is a div holding a p, with an outer span per line.
    EXPECT_EQ(Written(write),
              "<div class=\"page\">\n"
              "<div class=\"block\"><p>\n"
              "<span><span class=\"s0\">a&lt;b&gt;</span><span class=\"s1\">&amp;&#xe9;&#x1f;\x7F"
              "</span></span>\n"
              "</p></div>\n"
              "<div class=\"block\"><p>\n"
              "<span><span class=\"s0\">x&#x1d400;</span></span>\n"
              "</p></div>\n"
              "</div>\n");
    ExpectFailureReported(write);
}

TEST(PageHTMLPrint, ScriptLevelsOpenAndCloseSupAndSub) {
    XTextStyleList styles;
    XTextStyle *raised = styles.Lookup(nullptr, 0, 1, 10);
    XTextStyle *lowered = styles.Lookup(nullptr, 0, -2, 10);
    // A script level of 1 opens one sup, and -2 opens two nested sub elements inside the class
    // span. The end call closes them in reverse order.
    EXPECT_EQ(Written([&](XOutputStream &s) { return raised->PrintSpanStart(s) && raised->PrintSpanEnd(s); }),
              "<span class=\"s0\"><sup></sup></span>");
    EXPECT_EQ(
        Written([&](XOutputStream &s) { return lowered->PrintSpanStart(s) && lowered->PrintSpanEnd(s); }),
        "<span class=\"s1\"><sub><sub></sub></sub></span>");
}

class PageXMLPrint : public ::testing::Test {
protected:
    // The font name starts with a prefix ending in '+'. The expected output shows the part up to
    // and including '+' dropped and the remaining quote, ampersand, apostrophe and angle brackets
    // escaped.
    PageXMLPrint() : m_Font(LoadPageTextFont("ABCDEF+A\"B&C'<D>")) {
        XTextStyle *style = m_Styles.Lookup(m_Font.get(), 0, 0, 10.5);
        XTextSpan span(style);
        // The span box printed is the union of its characters' boxes, x from 0.5 to 50 and y from
        // -1.25 to 12345678, with six decimals. Character boxes use the short form, so 12345678
        // prints as 1.23457e+07. The block and line boxes print as zero.
        span.AppendChar('a', XRect{0.5, -1.25, 10.125, 12345678});
        span.AppendChar('"', XRect{10, 0, 20, 10});
        span.AppendChar(0xE9, XRect{20, 0, 30, 10});
        span.AppendChar('\'', XRect{30, 0, 40, 10});
        span.AppendChar(0x1F, XRect{40, 0, 50, 10});
        m_Page = SingleLinePage({span});
    }

    XFontPtr m_Font;
    XTextStyleList m_Styles;
    XTextPage m_Page;
};

constexpr const char *kExpectedXML =
    "<page>\n"
    "<block bbox=\"0.000000 0.000000 0.000000 0.000000\">\n"
    "<line bbox=\"0.000000 0.000000 0.000000 0.000000\">\n"
    "<span bbox=\"0.500000 -1.250000 50.000000 12345678.000000\" font=\"A&quot;B&amp;C&apos;&lt;D&gt;\" "
    "size=\"10.500000\">\n"
    "<char bbox=\"0.5 -1.25 10.125 1.23457e+07\" c=\"a\"/>\n"
    "<char bbox=\"10 0 20 10\" c=\"&quot;\"/>\n"
    "<char bbox=\"20 0 30 10\" c=\"&#xe9;\"/>\n"
    "<char bbox=\"30 0 40 10\" c=\"&apos;\"/>\n"
    "<char bbox=\"40 0 50 10\" c=\"&#x1f;\"/>\n"
    "</span>\n"
    "</line>\n"
    "</block>\n"
    "</page>\n";

TEST_F(PageXMLPrint, WritesBoxesFontAndEscapedCharacters) {
    const Writer write = [&](XOutputStream &s) { return m_Page.PrintXML(s); };
    EXPECT_EQ(Written(write), kExpectedXML);
    ExpectFailureReported(write);
}

TEST_F(PageXMLPrint, NumbersIgnoreTheUsersLocale) {
    // The previous name is copied into a string because the pointer setlocale returns can be
    // overwritten by the next call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    MemoryOutputStream stream;
    const bool written = m_Page.PrintXML(stream);
    // The locale is restored before any expectation, so a failure cannot leave it changed for
    // later tests. The output must match the expected XML byte for byte despite the decimal comma.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_TRUE(written);
    EXPECT_EQ(stream.Bytes(), kExpectedXML);
}

TEST(PageStyleSheetPrint, OneRulePerStyleNewestFirst) {
    XFontPtr regular = LoadPageTextFont("XYZABC+DejaVu");
    XFontPtr boldFace = LoadPageTextFont("Heavy", kPageTextBoldFontPath);
    XFontPtr obliqueName = LoadPageTextFont("Sans-Oblique");
    XFontPtr boldItalicName = LoadPageTextFont("Q+Serif-BoldItalic");
    XFontPtr quoted = LoadPageTextFont("Odd\"\\<Name>");
    XTextStyleList styles;
    styles.Lookup(regular.get(), 0, 0, 10.5);
    styles.Lookup(boldFace.get(), 0, 0, 1e-7);
    styles.Lookup(obliqueName.get(), 0, 0, 12);
    styles.Lookup(boldItalicName.get(), 0, 0, 8);
    styles.Lookup(quoted.get(), 0, 0, 9);
    styles.Lookup(nullptr, 0, 0, 1);
    const Writer write = [&](XOutputStream &s) { return styles.PrintStyleSheet(s); };
    // Rules come out newest first, with class numbers in Lookup order. Bold comes from the font
    // loaded from the bold path even though it is named "Heavy", or from "Bold" in the name, and
    // "Oblique" or "Italic" gives italic. The quote, backslash and angle brackets become hex
    // escapes followed by a space. A null font gives an empty family, and sizes print in the short
    // form, as in 10.5 and 1e-07.
    EXPECT_EQ(Written(write), "span.s5{font-family:\"\";font-size:1pt;}\n"
                              "span.s4{font-family:\"Odd\\22 \\5c \\3c Name\\3e \";font-size:9pt;}\n"
                              "span.s3{font-family:\"Serif-BoldItalic\";font-size:8pt;font-style:italic;"
                              "font-weight:bold;}\n"
                              "span.s2{font-family:\"Sans-Oblique\";font-size:12pt;font-style:italic;}\n"
                              "span.s1{font-family:\"Heavy\";font-size:1e-07pt;font-weight:bold;}\n"
                              "span.s0{font-family:\"DejaVu\";font-size:10.5pt;}\n");
    ExpectFailureReported(write);
}

TEST(PageWideText, CollapsesWhiteSpaceAndGivesIntegerBoxes) {
    XTextPage page;
    AddLine(page, {MakeSpan(nullptr, U" a  b", 0)});
    XTextSpan second = MakeSpan(nullptr, U"\x01x\U0001D400 ", 0);
    second.chars[0].box = XRect{0.3, 0.5, 10.2, 10.0000001};
    AddLine(page, {second});
    std::vector<XTextIntBox> boxes;
    // The first line's leading space is dropped and "  " becomes one space, keeping the box of the
    // first space at 20. The control becomes '?' and the trailing space before the separator is
    // dropped. There is one box for each written character, and each separator gets an empty box.
    // The box 0.3..10.2 by 0.5..10.0000001 becomes x 0, y 0, 11 wide and 10 high.
    EXPECT_EQ(page.CopyWideTextWithBoxes(U"\n", &boxes), U"a b\n?x\U0001D400\n");
    const std::vector<XTextIntBox> expected = {{10, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}, {},
                                               {0, 0, 11, 10},  {10, 0, 10, 10}, {20, 0, 10, 10}, {}};
    EXPECT_EQ(boxes, expected);
}

TEST(PageWideText, SeparatorThatIsNoWhiteSpaceKeepsTheNextLinesLeadingSpace) {
    XTextPage page;
    AddLine(page, {MakeSpan(nullptr, U"x", 0)});
    AddLine(page, {MakeSpan(nullptr, U" a", 0)});
    // "|" is not white space, so the next line's leading space survives. With "\r\n" it is
    // dropped, as with "\n".
    EXPECT_EQ(page.CopyWideTextWithBoxes(U"|", nullptr), U"x| a|");
    EXPECT_EQ(page.CopyWideTextWithBoxes(U"\r\n", nullptr), U"x\r\na\r\n");
}

TEST(PageWideText, HugeBoxesSaturate) {
    XTextPage page;
    XTextSpan span = MakeSpan(nullptr, U"x", 0);
    span.chars[0].box = XRect{-1e12, 5, 1e12, 5};
    AddLine(page, {span});
    std::vector<XTextIntBox> boxes;
    page.CopyWideTextWithBoxes(U"", &boxes);
    ASSERT_EQ(boxes.size(), 1u);
    // An x of -1e12 clamps to the smallest int32 and a width of 2e12 to the largest. The
    // zero-height box keeps y 5 and a height of 0.
    EXPECT_EQ(boxes[0],
              (XTextIntBox{std::numeric_limits<int32_t>::min(), 5, std::numeric_limits<int32_t>::max(), 0}));
}

// One block whose lines end at the given heights, each line one span of `style`.
XTextPage BlockOfLines(XTextStyle *style, std::initializer_list<double> bottoms, bool setLineBoxes) {
    XTextPage page;
    XTextBlock block;
    for (const double bottom : bottoms) {
        XTextLine line;
        line.AppendSpan(MakeSpan(style, U"x", 0, 10, bottom - 10, bottom));
        // When false, the line boxes keep their default value, and
        // ExtractedLinesWithoutBoxesStayTogether relies on this.
        if (setLineBoxes)
            line.box = XRect{0, bottom - 10, 10, bottom};
        block.AppendLine(std::move(line));
    }
    page.blocks.push_back(std::move(block));
    return page;
}

TEST(PageParagraphs, BlockSplitsWhereTheLineGapIsUnusual) {
    XTextStyleList styles;
    // The line bottoms are 10, 22 and 34, a gap of 12 each. Then comes a gap of 26 to 60, and then
    // 12 again. The split falls at the unusual gap, and each new block's box is the union of its
    // line boxes, y 0..34 and 50..84.
    XTextPage page = BlockOfLines(styles.Lookup(nullptr, 0, 0, 10), {10, 22, 34, 60, 72, 84}, true);
    page.SplitParagraphs();
    ASSERT_EQ(page.blocks.size(), 2u);
    EXPECT_EQ(page.blocks[0].lines.size(), 3u);
    EXPECT_EQ(page.blocks[1].lines.size(), 3u);
    EXPECT_EQ(page.blocks[0].box, (XRect{0, 0, 10, 34}));
    EXPECT_EQ(page.blocks[1].box, (XRect{0, 50, 10, 84}));
}

TEST(PageParagraphs, ExtractedLinesWithoutBoxesStayTogether) {
    XTextStyleList styles;
    // The jump from 22 to 60 would look unusual, but with no line boxes set the block is not
    // split.
    XTextPage page = BlockOfLines(styles.Lookup(nullptr, 0, 0, 10), {10, 22, 60}, false);
    page.SplitParagraphs();
    EXPECT_EQ(page.blocks.size(), 1u);
}

} // namespace
