/*
 * Tests XTextExtractionContext by feeding it glyph runs laid out with real DejaVu Sans advances,
 * then reading back the XTextPage it fills: blocks, lines, spans, characters, styles, or the
 * exported plain text. The TextExtraction fixture owns the font, the style list and the page, and
 * the device writes into the latter two. Finish must run before a test inspects the page.
 * Parameterised suites sweep the gap between two runs, left-to-right and right-to-left, to find
 * where the device adds nothing, a space or a line break.
 */
#include "pagetext/XTextExtractionContext.h"
#include "PageTextFixtures.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XFontLocks.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "pagetext/XTextStyleList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

// One em is kSize user units, so a gap of g ems is placed g * 10 units away; 0.3 em is 3 units.
constexpr double kSize = 10;

class TextExtraction : public ::testing::Test {
protected:
    // Members initialise in declaration order, so m_Styles and m_Page exist before the device
    // takes their addresses. They are destroyed in reverse order, so the device goes first and
    // never outlives them. This device is built with no locks.
    TextExtraction()
        : m_Font(LoadPageTextFont()), m_Page(XRect{0, 0, 816, 1056}),
          m_Device(std::make_unique<XTextExtractionContext>(&m_Styles, &m_Page, nullptr)) {}

    // A run of `text` from (x, y); returns the run and where its pen stops.
    std::unique_ptr<XText> Word(std::u32string_view text, double x, double y, double *end = nullptr,
                                double size = kSize) {
        // The run borrows m_Font, which is a fixture member and lives for the whole test.
        auto run = MakeRun(m_Font.get(), size);
        const double stop = AddWord(*run, text, x, y);
        if (end)
            *end = stop;
        return run;
    }

    // Ends the page (the device files its last line) and cleans it up.
    void Finish() {
        // Once the device is reset, the call is a no-op, so a test may call Finish and then Text.
        m_Device.reset();
        m_Page.PostProcess();
    }

    // The flag selects UTF-16 export instead of UTF-8; every exported line ends in "\r\n".
    std::string Text(bool utf16 = false) {
        Finish();
        XBufferPtr buffer = m_Page.ExportPlainText(utf16);
        return BufferBytes(buffer.get());
    }

    // The characters of the page in order, with no clean-up.
    std::u32string Chars() const {
        std::u32string text;
        for (const XTextBlock &block : m_Page.blocks)
            for (const XTextLine &line : block.lines)
                for (const XTextSpan &span : line.spans)
                    for (const XTextChar &ch : span.chars)
                        text += static_cast<char32_t>(ch.unicode);
        return text;
    }

    // Flattens every character in page order; tests index into the result, for example 1 for an
    // inserted space.
    std::vector<XTextChar> AllChars() const {
        std::vector<XTextChar> chars;
        for (const XTextBlock &block : m_Page.blocks)
            for (const XTextLine &line : block.lines)
                for (const XTextSpan &span : line.spans)
                    chars.insert(chars.end(), span.chars.begin(), span.chars.end());
        return chars;
    }

    XFontPtr m_Font;
    XTextStyleList m_Styles;
    XTextPage m_Page;
    std::unique_ptr<XTextExtractionContext> m_Device;
};

struct GapCase {
    const char *name;
    // Where the second run starts, in ems after the first run's pen (negative: before it).
    double gap;
    const char *expected;

    // Makes gtest print the case name instead of the raw struct bytes.
    friend void PrintTo(const GapCase &c, std::ostream *os) { *os << c.name; }
};

class TextExtractionGap : public TextExtraction, public ::testing::WithParamInterface<GapCase> {};

// The second run starts gap ems past the first run's pen; for "ThreeTenths" that is end + 3 units.
TEST_P(TextExtractionGap, GapAlongTheBaselineDecidesBetweenNothingSpaceAndNewLine) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"ab", 100, 200, &end), XMatrix());
    m_Device->IgnoreText(*Word(U"cd", end + GetParam().gap * kSize, 200), XMatrix());
    EXPECT_EQ(Text(), GetParam().expected);
}

// A space appears between 0.19 and 0.21 em. A line break appears between 14 and 16 em. A backward
// jump of 3 em still counts as a space on the same line.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextExtractionGap,
    ::testing::Values(GapCase{"Touching", 0, "abcd\r\n"}, GapCase{"Tenth", 0.1, "abcd\r\n"},
                      GapCase{"BelowSmallestSpace", 0.19, "abcd\r\n"},
                      GapCase{"SmallestSpace", 0.21, "ab cd\r\n"}, GapCase{"ThreeTenths", 0.3, "ab cd\r\n"},
                      GapCase{"WideGap", 14, "ab cd\r\n"}, GapCase{"BeyondLargestSpace", 16, "ab\r\ncd\r\n"},
                      GapCase{"Backwards", -3, "ab cd\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

constexpr std::u32string_view kPeace = U"\u05E9\u05DC\u05D5\u05DD";
constexpr std::u32string_view kWorld = U"\u05E2\u05D5\u05DC\u05DD";

// Two four-letter right-to-left words; their code points appear unchanged in the expected strings.
class TextExtractionRightToLeftGap : public TextExtraction, public ::testing::WithParamInterface<GapCase> {};

} // namespace

// A right-to-left run's pen moves leftwards: the gap is measured from where it stopped to the right edge of
// the next run, which reads on in the same line.
TEST_P(TextExtractionRightToLeftGap, GapLeftOfThePenDecidesBetweenNothingSpaceAndNewLine) {
    auto first = MakeRun(m_Font.get(), kSize);
    const double end = AddRightToLeftWord(*first, kPeace, 500, 200);
    auto second = MakeRun(m_Font.get(), kSize);
    // The second word starts gap ems to the left of where the first word's pen stopped, and its
    // own pen keeps moving left from there.
    AddRightToLeftWord(*second, kWorld, end - GetParam().gap * kSize, 200);
    m_Device->IgnoreText(*first, XMatrix());
    m_Device->IgnoreText(*second, XMatrix());
    EXPECT_EQ(Text(), GetParam().expected);
}

// The thresholds are the same as in the left-to-right suite, measured leftwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextExtractionRightToLeftGap,
    ::testing::Values(
        GapCase{"Touching", 0, "\u05E9\u05DC\u05D5\u05DD\u05E2\u05D5\u05DC\u05DD\r\n"},
        GapCase{"BelowSmallestSpace", 0.19, "\u05E9\u05DC\u05D5\u05DD\u05E2\u05D5\u05DC\u05DD\r\n"},
        GapCase{"ThreeTenths", 0.3, "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\r\n"},
        GapCase{"WideGap", 14, "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\r\n"},
        GapCase{"BeyondLargestSpace", 16, "\u05E9\u05DC\u05D5\u05DD\r\n\u05E2\u05D5\u05DC\u05DD\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextExtraction, RightToLeftRunGivesItsWordsInReadingOrder) {
    auto run = MakeRun(m_Font.get(), kSize);
    // The space glyph sits inside a single run; the export gives the words in the order their
    // characters were added.
    AddRightToLeftWord(*run, std::u32string(kPeace) + U" " + std::u32string(kWorld), 500, 200);
    m_Device->IgnoreText(*run, XMatrix());
    EXPECT_EQ(Text(), "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\r\n");
}

TEST_F(TextExtraction, SpaceInsertedInRightToLeftTextSitsRightOfTheGlyphThatFollowsTheGap) {
    auto first = MakeRun(m_Font.get(), kSize);
    const double end = AddRightToLeftWord(*first, U"\u05D0", 500, 200);
    // The second glyph's right edge is 5 units (0.5 em) left of the first glyph's left edge.
    const double start = end - 0.5 * kSize;
    auto second = MakeRun(m_Font.get(), kSize);
    AddRightToLeftWord(*second, U"\u05D1", start, 200);
    m_Device->IgnoreText(*first, XMatrix());
    m_Device->IgnoreText(*second, XMatrix());
    Finish();
    const std::vector<XTextChar> chars = AllChars();
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[1].unicode, 32);
    EXPECT_NEAR(chars[1].box.x1, start, 1e-9);
    // The inserted space is 0.2 em wide, taken from the float 0.2f, so the expectation widens the
    // same float to match within 1e-9. The space starts at start, the right edge of the glyph
    // after it, so it sits between the two glyphs.
    EXPECT_NEAR(chars[1].box.x2, start + static_cast<double>(0.2f) * kSize, 1e-9);
    EXPECT_NEAR(chars[2].box.x2, start, 1e-9);
}

TEST_F(TextExtraction, RunOneLineLowerStartsANewLineAndBlock) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"ab", 100, 200, &end), XMatrix());
    // Each run is 1.2 em lower than the one before, which starts a new line.
    m_Device->IgnoreText(*Word(U"cd", 100, 200 + 1.2 * kSize), XMatrix());
    m_Device->IgnoreText(*Word(U"ef", 100, 200 + 2.4 * kSize), XMatrix());
    EXPECT_EQ(Text(), "ab\r\ncd\r\nef\r\n");
    // Each such line is filed as its own block.
    ASSERT_EQ(m_Page.blocks.size(), 3u);
    for (const XTextBlock &block : m_Page.blocks)
        EXPECT_EQ(block.lines.size(), 1u);
}

TEST_F(TextExtraction, SmallShiftOffTheBaselineStaysOnTheLine) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"x", 100, 200, &end), XMatrix());
    // A smaller run, 0.3 em higher and starting right at the pen, still counts as the same line.
    m_Device->IgnoreText(*Word(U"2", end, 200 - 0.3 * kSize, nullptr, 0.6 * kSize), XMatrix());
    EXPECT_EQ(Text(), "x2\r\n");
}

TEST_F(TextExtraction, SpaceInTheTextFollowedByAGapGivesOneSpace) {
    double end = 0;
    // The run already ends with a space glyph, so the 0.5 em gap that follows adds no second
    // space.
    m_Device->IgnoreText(*Word(U"a ", 100, 200, &end), XMatrix());
    m_Device->IgnoreText(*Word(U"b", end + 0.5 * kSize, 200), XMatrix());
    Finish();
    EXPECT_EQ(Chars(), U"a b");
}

TEST_F(TextExtraction, InsertedSpaceSitsBeforeTheGlyphThatFollowsTheGap) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"a", 100, 200, &end), XMatrix());
    const double start = end + 0.5 * kSize;
    m_Device->IgnoreText(*Word(U"b", start, 200), XMatrix());
    Finish();
    const std::vector<XTextChar> chars = AllChars();
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[1].unicode, 32);
    // The 2-unit space ends exactly at the next glyph's left edge and copies that glyph's vertical
    // extent.
    EXPECT_NEAR(chars[1].box.x1, start - static_cast<double>(0.2f) * kSize, 1e-9);
    EXPECT_NEAR(chars[1].box.x2, start, 1e-9);
    EXPECT_NEAR(chars[1].box.y1, chars[2].box.y1, 1e-9);
    EXPECT_NEAR(chars[1].box.y2, chars[2].box.y2, 1e-9);
}

// Horizontally the box runs from the pen to pen + advance. Vertically it runs from baseline -
// ascender to baseline - descender. The descender is negative, so the bottom lies below the
// baseline of 200.
TEST_F(TextExtraction, GlyphBoxesSpanAdvanceAscenderAndDescender) {
    m_Device->IgnoreText(*Word(U"W", 100, 200), XMatrix());
    Finish();
    const std::vector<XTextChar> chars = AllChars();
    ASSERT_EQ(chars.size(), 1u);
    const FT_Face face = m_Font->Face();
    const double ascender = static_cast<double>(face->ascender) / face->units_per_EM;
    const double descender = static_cast<double>(face->descender) / face->units_per_EM;
    EXPECT_NEAR(chars[0].box.x1, 100, 1e-9);
    EXPECT_NEAR(chars[0].box.x2, 100 + EmAdvance(*m_Font, U'W') * kSize, 1e-4);
    EXPECT_NEAR(chars[0].box.y1, 200 - ascender * kSize, 1e-9);
    EXPECT_NEAR(chars[0].box.y2, 200 - descender * kSize, 1e-9);
}

struct LigatureCase {
    char32_t ligature;
    const char *letters;

    friend void PrintTo(const LigatureCase &c, std::ostream *os) {
        *os << "U+" << std::hex << static_cast<uint32_t>(c.ligature);
    }
};

class TextExtractionLigature : public TextExtraction, public ::testing::WithParamInterface<LigatureCase> {};

// A ligature of n letters is split into n equal slices of its advance; for U+FB03, "ffi", each
// letter gets a third of the width.
TEST_P(TextExtractionLigature, LatinLigaturesSplitIntoLettersWithEqualSlices) {
    const std::u32string text(1, GetParam().ligature);
    m_Device->IgnoreText(*Word(text, 100, 200), XMatrix());
    EXPECT_EQ(Text(), std::string(GetParam().letters) + "\r\n");
    const std::vector<XTextChar> chars = AllChars();
    const std::size_t n = std::string(GetParam().letters).size();
    ASSERT_EQ(chars.size(), n);
    const double width = EmAdvance(*m_Font, GetParam().ligature) * kSize;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(chars[i].box.x1, 100 + width * static_cast<double>(i) / static_cast<double>(n), 1e-4);
        EXPECT_NEAR(chars[i].box.x2, 100 + width * static_cast<double>(i + 1) / static_cast<double>(n), 1e-4);
        EXPECT_EQ(chars[i].box.y1, chars[0].box.y1);
        EXPECT_EQ(chars[i].box.y2, chars[0].box.y2);
    }
}

// U+FB05 and U+FB06 both split into "st".
INSTANTIATE_TEST_SUITE_P(Cases, TextExtractionLigature,
                         ::testing::Values(LigatureCase{0xFB00, "ff"}, LigatureCase{0xFB01, "fi"},
                                           LigatureCase{0xFB02, "fl"}, LigatureCase{0xFB03, "ffi"},
                                           LigatureCase{0xFB04, "ffl"}, LigatureCase{0xFB05, "st"},
                                           LigatureCase{0xFB06, "st"}));

// Items with glyph -1 add characters without a glyph of their own, so 'A', 'E' and U+1D400 share
// the box of W, a third each. 'x' starts a separate glyph at the next advance.
TEST_F(TextExtraction, ClusterOfOneGlyphShareItsBoxBetweenItsCharacters) {
    auto run = MakeRun(m_Font.get(), kSize);
    const auto glyph = static_cast<int32_t>(FT_Get_Char_Index(m_Font->Face(), U'W'));
    run->AddGlyph(glyph, 'A', 100, 200);
    run->AddGlyph(-1, 'E', 100, 200);
    run->AddGlyph(-1, 0x1D400, 100, 200);
    run->AddGlyph(glyph, 'x', 100 + EmAdvance(*m_Font, U'W') * kSize, 200);
    m_Device->IgnoreText(*run, XMatrix());
    Finish();
    EXPECT_EQ(Chars(), U"AE\U0001D400x");
    const std::vector<XTextChar> chars = AllChars();
    const double third = EmAdvance(*m_Font, U'W') * kSize / 3;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(chars[i].box.x1, 100 + i * third, 1e-4);
        EXPECT_NEAR(chars[i].box.x2, 100 + (i + 1) * third, 1e-4);
    }
}

TEST_F(TextExtraction, ItemWithoutCharacterAddsNothing) {
    auto run = MakeRun(m_Font.get(), kSize);
    const auto glyph = static_cast<int32_t>(FT_Get_Char_Index(m_Font->Face(), U'f'));
    run->AddGlyph(glyph, 'f', 100, 200);
    // An item with neither glyph nor character adds no character, yet still takes its share of the
    // box: 'f' ends up with half its advance.
    run->AddGlyph(-1, -1, 100, 200);
    m_Device->IgnoreText(*run, XMatrix());
    Finish();
    const std::vector<XTextChar> chars = AllChars();
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].unicode, 'f');
    EXPECT_NEAR(chars[0].box.x2 - chars[0].box.x1, EmAdvance(*m_Font, U'f') * kSize / 2, 1e-4);
}

// Each of the five text operations adds its run, with runs 2 em apart so each lands on its own
// line. The path, clip and state calls add nothing, and named destinations return null.
TEST_F(TextExtraction, EveryTextOperationExtractsAndOtherOperationsDoNot) {
    const XColorSpace &gray = *GetDeviceGray();
    const double black[] = {0};
    XStrokeState stroke;
    XPath path;
    XMatrix ctm;
    m_Device->FillText(*Word(U"a", 100, 100), ctm, gray, black, 1);
    m_Device->StrokeText(*Word(U"b", 100, 120), stroke, ctm, gray, black, 1);
    m_Device->ClipText(*Word(U"c", 100, 140), ctm, 0);
    m_Device->ClipStrokeText(*Word(U"d", 100, 160), stroke, ctm);
    m_Device->IgnoreText(*Word(U"e", 100, 180), ctm);
    m_Device->FillPath(path, false, ctm, gray, black, 1);
    m_Device->PopClip();
    m_Device->SaveState();
    m_Device->RestoreState();
    EXPECT_EQ(m_Device->AddNamedDestination("n", 1, 0, XPoint(0, 0)), nullptr);
    EXPECT_EQ(Text(), "a\r\nb\r\nc\r\nd\r\ne\r\n");
}

// A style is shared when font and size match, and the size includes the matrix scale: 10, 12, and
// 10 × 2 = 20 give three styles with ids 0, 1 and 2.
TEST_F(TextExtraction, RunsOfOneFontAndSizeShareAStyle) {
    m_Device->IgnoreText(*Word(U"a", 100, 100), XMatrix());
    m_Device->IgnoreText(*Word(U"b", 100, 120), XMatrix());
    m_Device->IgnoreText(*Word(U"c", 100, 140, nullptr, 12), XMatrix());
    m_Device->IgnoreText(*Word(U"d", 100, 160), XMatrix(2, 0, 0, 2, 0, 0));
    Finish();
    ASSERT_EQ(m_Styles.count, 3);
    ASSERT_EQ(m_Page.blocks.size(), 4u);
    const XTextStyle *a = m_Page.blocks[0].lines[0].spans[0].style;
    EXPECT_EQ(a, m_Page.blocks[1].lines[0].spans[0].style);
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(a->size, kSize);
    EXPECT_EQ(a->font, m_Font.get());
    EXPECT_EQ(m_Page.blocks[2].lines[0].spans[0].style->id, 1);
    EXPECT_EQ(m_Page.blocks[2].lines[0].spans[0].style->size, 12);
    EXPECT_EQ(m_Page.blocks[3].lines[0].spans[0].style->id, 2);
    EXPECT_EQ(m_Page.blocks[3].lines[0].spans[0].style->size, 2 * kSize);
}

// The sizes 10, 12 and 10 split the line into three spans; the third reuses the first style object
// but is not merged back into the first span.
TEST_F(TextExtraction, StyleChangeWithinALineStartsANewSpan) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"ab", 100, 200, &end), XMatrix());
    m_Device->IgnoreText(*Word(U"cd", end, 200, &end, 12), XMatrix());
    m_Device->IgnoreText(*Word(U"ef", end, 200), XMatrix());
    Finish();
    ASSERT_EQ(m_Page.blocks.size(), 1u);
    const XTextLine &line = m_Page.blocks[0].lines[0];
    ASSERT_EQ(line.spans.size(), 3u);
    EXPECT_EQ(line.spans[0].style, line.spans[2].style);
    EXPECT_NE(line.spans[0].style, line.spans[1].style);
    EXPECT_EQ(line.spans[1].Count(), 2);
}

TEST_F(TextExtraction, CharactersBeyondTheBasicPlaneStayWhole) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"a\U0001D400", 100, 200, &end), XMatrix());
    m_Device->IgnoreText(*Word(U"\U0001F600", end + 0.5 * kSize, 200), XMatrix());
    Finish();
    // In UTF-8 each character beyond the basic plane takes four bytes; in UTF-16 it becomes the
    // surrogate pair that the u-literal already holds, written little-endian.
    EXPECT_EQ(BufferBytes(m_Page.ExportPlainText(false).get()), "a\xF0\x9D\x90\x80 \xF0\x9F\x98\x80\r\n");
    EXPECT_EQ(BufferBytes(m_Page.ExportPlainText(true).get()), LittleEndian(u"a\U0001D400 \U0001F600\r\n"));
}

// Under the rotated matrix, a 1 em gap along the baseline still gives a space, and a run 1.2 em
// down still gives a new line.
TEST_F(TextExtraction, RotatedBaselineKeepsWideGapsOnTheLine) {
    const XMatrix ctm = XMatrix::Rotate(30);
    double end = 0;
    m_Device->IgnoreText(*Word(U"ab", 100, 200, &end), ctm);
    m_Device->IgnoreText(*Word(U"cd", end + 1.0 * kSize, 200), ctm);
    m_Device->IgnoreText(*Word(U"ef", 100, 200 + 1.2 * kSize), ctm);
    EXPECT_EQ(Text(), "ab cd\r\nef\r\n");
}

// "c" starts exactly at the pen that "ab" left, so it joins with no space; a 0.3 em gap before "d"
// gives one space.
TEST_F(TextExtraction, PenCarriesOverFromRunToRun) {
    double end = 0;
    m_Device->IgnoreText(*Word(U"ab", 100, 200, &end), XMatrix());
    m_Device->IgnoreText(*Word(U"c", end, 200, &end), XMatrix());
    m_Device->IgnoreText(*Word(U"d", end + 0.3 * kSize, 200), XMatrix());
    EXPECT_EQ(Text(), "abc d\r\n");
}

TEST_F(TextExtraction, EmptyRunChangesNothing) {
    // A run without glyphs creates no block, so the export is empty, with not even a "\r\n".
    m_Device->IgnoreText(*MakeRun(m_Font.get(), kSize), XMatrix());
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(m_Page.blocks.empty());
}

TEST_F(TextExtraction, LockRecordSerialisesFreeTypeCallsWithoutChangingTheText) {
    XFontLocks locks;
    double end = 0;
    {
        // This second device writes to the same page with a lock record; it is destroyed at the
        // end of the block, so its line is filed before Text runs.
        XTextExtractionContext device(&m_Styles, &m_Page, &locks);
        device.IgnoreText(*Word(U"ab", 100, 200, &end), XMatrix());
        device.IgnoreText(*Word(U"cd", end + 0.3 * kSize, 200), XMatrix());
    }
    EXPECT_EQ(Text(), "ab cd\r\n");
}

// This font has never been loaded, so it has no face and no advances.
TEST_F(TextExtraction, FontWithoutFaceGivesUnitBoxesWithoutAdvance) {
    XFontPtr bare(new XFont());
    auto run = MakeRun(bare.get(), kSize);
    run->AddGlyph(3, 'a', 100, 200);
    run->AddGlyph(4, 'b', 100, 200);
    m_Device->IgnoreText(*run, XMatrix());
    Finish();
    const std::vector<XTextChar> chars = AllChars();
    ASSERT_EQ(chars.size(), 2u);
    // With no advance the box has zero width and is one em tall, ending at the baseline; 'b' lands
    // at the same x.
    EXPECT_EQ(chars[0].box, (XRect{100, 190, 100, 200}));
    EXPECT_EQ(Chars(), U"ab");
}

TEST_F(TextExtraction, SidewaysRunHasWritingModeOne) {
    // A sideways run steps down the y axis, and its style records writing mode 1.
    auto run = MakeRun(m_Font.get(), kSize, true);
    AddWord(*run, U"a", 100, 200);
    m_Device->IgnoreText(*run, XMatrix());
    Finish();
    ASSERT_EQ(m_Page.blocks.size(), 1u);
    EXPECT_EQ(m_Page.blocks[0].lines[0].spans[0].style->wmode, 1);
}

TEST_F(TextExtraction, DeviceWithoutPageOrStylesIgnoresText) {
    // A device built with no arguments has neither page nor styles; text and FlushLine change
    // nothing, and m_Styles stays empty.
    XTextExtractionContext device;
    device.IgnoreText(*Word(U"a", 100, 200), XMatrix());
    device.FlushLine(nullptr);
    EXPECT_EQ(m_Styles.count, 0);
}

TEST_F(TextExtraction, FlushLineFilesTheOpenLine) {
    m_Device->IgnoreText(*Word(U"ab", 100, 200), XMatrix());
    // Straight after IgnoreText the line is still open, so the page has no blocks yet.
    XTextStyle *style = m_Page.blocks.empty() ? nullptr : m_Page.blocks[0].lines[0].spans[0].style;
    EXPECT_EQ(style, nullptr);
    // FlushLine files the open line as the first block; AddChar then opens a new line, which Text
    // files when it destroys the device.
    m_Device->FlushLine(m_Styles.head);
    ASSERT_EQ(m_Page.blocks.size(), 1u);
    m_Device->AddChar(m_Styles.head, 'z', XRect{0, 0, 1, 1});
    EXPECT_EQ(Text(), "ab\r\nz\r\n");
}

} // namespace
