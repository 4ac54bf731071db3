/*
 * Tests the clean-up that XTextPage::PostProcess applies to a line. It composes a spacing accent
 * with the letter after it and reverses right-to-left runs that were drawn left to right. It also
 * inserts a space after a small leading number that sits above the next word, and removes
 * characters drawn more than once at nearly the same place. Most tests build one line with
 * PlacedSpan, run Clean through the PostProcess fixture, and compare the resulting text. A
 * randomized test checks PostProcess against RemoveRepetitionsByErasing, a simple reference that
 * erases each repeated character in place using FindRepetitionByScan and IsDuplicateAt. The last
 * tests call the XTextCharMatching helpers directly.
 */
#include "PageTextFixtures.h"
#include "RandomTextLines.h"
#include "pagetext/XTextCharMatching.h"
#include "pagetext/XTextStyleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One character of a hand-built span: its value and the left edge of its 10-unit box.
struct Placed {
    char32_t c;
    double x;
};

// Each character's box runs from x to x + 10 across and from top to bottom down, so two characters
// whose x differs by d share (10 - d) / 10 of their width.
XTextSpan PlacedSpan(XTextStyle *style, std::initializer_list<Placed> chars, double top = 0,
                     double bottom = 10) {
    XTextSpan span(style);
    for (const Placed &p : chars)
        span.AppendChar(static_cast<int32_t>(p.c), XRect{p.x, top, p.x + 10, bottom});
    return span;
}

std::u32string SpanText(const XTextSpan &span) {
    std::u32string text;
    for (const XTextChar &ch : span.chars)
        text += static_cast<char32_t>(ch.unicode);
    return text;
}

// Spans are joined with no separator, so the result shows exactly which characters survived.
std::u32string LineText(const XTextLine &line) {
    std::u32string text;
    for (const XTextSpan &span : line.spans)
        text += SpanText(span);
    return text;
}

class PostProcess : public ::testing::Test {
protected:
    // The styles in these tests differ only in size. The superscript checks compare sizes, and the
    // duplicate cases show that a small enough size turns the repetition check off.
    XTextStyle *Style(double size) { return m_Styles.Lookup(nullptr, 0, 0, size); }

    // Runs the clean-up on a page of the one line given and returns its text.
    std::u32string Clean(std::initializer_list<XTextSpan> spans) {
        XTextPage page;
        AddLine(page, spans);
        page.PostProcess();
        // The text is empty when PostProcess left no block. Otherwise only the first line is read,
        // which is the single line added.
        return page.blocks.empty() ? std::u32string() : LineText(page.blocks[0].lines[0]);
    }

    XTextStyleList m_Styles;
};

struct AccentCase {
    const char *name;
    std::vector<Placed> chars;
    std::u32string expected;

    friend void PrintTo(const AccentCase &c, std::ostream *os) { *os << c.name; }
};

class PostProcessAccent : public PostProcess, public ::testing::WithParamInterface<AccentCase> {};

TEST_P(PostProcessAccent, SpacingAccentMergesIntoTheLetterAfterIt) {
    XTextSpan span(Style(10));
    for (const Placed &p : GetParam().chars)
        span.AppendChar(static_cast<int32_t>(p.c), XRect{p.x, 0, p.x + 10, 10});
    EXPECT_EQ(Clean({span}), GetParam().expected);
}

// Each character is 10 wide, so an accent at 0 has its middle at 5. A letter starting at 5
// composes with it, but one at 5.5 does not. An accent composes only with the letter after it,
// skipping one space between them. When the pair has no composed form, as with a ring over 'A' or
// an acute over 'x', the accent and any space stay as they were. Dotless and dotted i take the
// accent like a plain i.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostProcessAccent,
    ::testing::Values(
        AccentCase{"AcuteThenE", {{0xB4, 0}, {'e', 0}}, U"\u00E9"},
        AccentCase{"EThenAcute", {{'e', 0}, {0xB4, 0}}, U"e\u00B4"},
        AccentCase{"AcuteSpaceE", {{0xB4, 0}, {' ', 3}, {'e', 2}}, U"\u00E9"},
        AccentCase{"LetterAtTheMiddle", {{0xB4, 0}, {'e', 5}}, U"\u00E9"},
        AccentCase{"LetterRightOfTheMiddle", {{0xB4, 0}, {'e', 5.5}}, U"\u00B4e"},
        AccentCase{"RingOverA", {{0x2DA, 0}, {'a', 0}}, U"\u00E5"},
        AccentCase{"RingOverCapitalAHasNoForm", {{0x2DA, 0}, {'A', 0}}, U"\u02DAA"},
        AccentCase{"DiaeresisOverDotlessI", {{0xA8, 0}, {0x131, 0}}, U"\u00EF"},
        AccentCase{"GraveOverDottedCapitalI", {{'`', 0}, {0x130, 0}}, U"\u00CC"},
        AccentCase{"CircumflexOverU", {{'^', 0}, {'U', 0}}, U"\u00DB"},
        AccentCase{"ModifierCircumflexOverO", {{0x2C6, 0}, {'O', 0}}, U"\u00D4"},
        AccentCase{"AcuteOverLetterOutsideTheTable", {{0xB4, 0}, {'x', 0}}, U"\u00B4x"},
        AccentCase{"AcuteSpaceLetterOutsideTheTable", {{0xB4, 0}, {' ', 3}, {'x', 0}}, U"\u00B4 x"},
        AccentCase{"AccentAtTheEnd", {{'a', 0}, {0xB4, 10}}, U"a\u00B4"},
        AccentCase{"InsideAWord", {{'c', 0}, {'a', 10}, {'f', 20}, {0xB4, 30}, {'e', 30}}, U"caf\u00E9"}),
    [](const auto &info) { return std::string(info.param.name); });

// The accent's box is 0..10 and the letter's is 2..12. The composed character keeps the letter's
// box, not the accent's.
TEST_F(PostProcess, ComposedLetterKeepsItsBox) {
    XTextPage page;
    AddLine(page, {PlacedSpan(Style(10), {{0xB4, 0}, {' ', 3}, {'e', 2}})});
    page.PostProcess();
    const XTextSpan &span = page.blocks[0].lines[0].spans[0];
    ASSERT_EQ(span.Count(), 1);
    EXPECT_EQ(span.chars[0].box, (XRect{2, 0, 12, 10}));
}

// Hebrew letters stored in increasing x are reversed, while those already stored right to left are
// kept. Only the right-to-left run is turned, so a leading 'x' stays first. U+FB50 and U+FEFF
// count as part of such a run here.
TEST_F(PostProcess, RightToLeftTextDrawnLeftToRightIsReversed) {
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{0x5D0, 0}, {0x5D1, 10}, {0x5D2, 20}})}), U"\u05D2\u05D1\u05D0");
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{0x5D0, 20}, {0x5D1, 10}, {0x5D2, 0}})}), U"\u05D0\u05D1\u05D2");
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{'x', 0}, {0x627, 10}, {0x628, 20}})}), U"x\u0628\u0627");
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{0xFB50, 0}, {0xFEFF, 10}})}), U"\uFEFF\uFB50");
}

// After reversing, the first character is U+05D1 with the box that starts at 10, so each box moves
// with its character.
TEST_F(PostProcess, ReversedRunTakesItsBoxesAlong) {
    XTextPage page;
    AddLine(page, {PlacedSpan(Style(10), {{0x5D0, 0}, {0x5D1, 10}})});
    page.PostProcess();
    const XTextSpan &span = page.blocks[0].lines[0].spans[0];
    EXPECT_EQ(span.chars[0].unicode, 0x5D1);
    EXPECT_EQ(span.chars[0].box.x1, 10);
}

TEST_F(PostProcess, CharacterAfterARightToLeftRunIsExamined) {
    // The run ends where the accent steps back to the left; the accent still composes.
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{0x5D0, 10}, {0x5D1, 20}, {0xB4, 0}, {'e', 0}})}),
              U"\u05D1\u05D0\u00E9");
}

// The number is style size 6 against the word's 10. Its box ends at x 5, left of the word's start
// at 6, and at y 4, above the word's top at 5. The space is added to the number's span with a box
// from x 5 to 6 and from the number's top, 0, to the word's bottom, 15.
TEST_F(PostProcess, LeadingSuperscriptNumberGetsASpace) {
    XTextSpan number(Style(6));
    number.AppendChar('1', XRect{0, 0, 5, 4});
    XTextSpan word(Style(10));
    word.AppendChar('W', XRect{6, 5, 12, 15});
    XTextPage page;
    AddLine(page, {number, word});
    page.PostProcess();
    const XTextSpan &first = page.blocks[0].lines[0].spans[0];
    ASSERT_EQ(first.Count(), 2);
    EXPECT_EQ(first.chars[1].unicode, 32);
    EXPECT_EQ(first.chars[1].box, (XRect{5, 0, 6, 15}));
    EXPECT_EQ(BufferBytes(page.ExportPlainText(false).get()), "1 W\r\n");
}

struct SuperscriptCase {
    const char *name;
    double numberSize;
    double wordSize;
    char32_t digit;
    char32_t letter;
    XRect numberBox;

    friend void PrintTo(const SuperscriptCase &c, std::ostream *os) { *os << c.name; }
};

class PostProcessNoSuperscript : public PostProcess, public ::testing::WithParamInterface<SuperscriptCase> {};

TEST_P(PostProcessNoSuperscript, NumberStaysJoined) {
    const SuperscriptCase &c = GetParam();
    XTextSpan number(Style(c.numberSize));
    number.AppendChar(static_cast<int32_t>(c.digit), c.numberBox);
    XTextSpan word(Style(c.wordSize));
    word.AppendChar(static_cast<int32_t>(c.letter), XRect{6, 5, 12, 15});
    // When no space is inserted, the line still holds just the digit and the letter.
    EXPECT_EQ(Clean({number, word}).size(), 2u);
}

// Each case breaks one condition of LeadingSuperscriptNumberGetsASpace. The number is the same
// size or larger, is not a digit, or is followed by a space. Or its box reaches x 7, past the
// word's left edge at 6, or y 6, below the word's top at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostProcessNoSuperscript,
    ::testing::Values(SuperscriptCase{"SameSize", 10, 10, '1', 'W', {0, 0, 5, 4}},
                      SuperscriptCase{"LargerNumber", 12, 10, '1', 'W', {0, 0, 5, 4}},
                      SuperscriptCase{"NotADigit", 6, 10, 'a', 'W', {0, 0, 5, 4}},
                      SuperscriptCase{"WordStartsWithSpace", 6, 10, '1', ' ', {0, 0, 5, 4}},
                      SuperscriptCase{"OverlapsTheWord", 6, 10, '1', 'W', {0, 0, 7, 4}},
                      SuperscriptCase{"ReachesBelowTheWordsTop", 6, 10, '1', 'W', {0, 0, 5, 6}}),
    [](const auto &info) { return std::string(info.param.name); });

// The space at -2 lies between the two copies. The earlier "abc" is removed, and so is the single
// space that follows it.
TEST_F(PostProcess, WordDrawnTwiceAtTheSamePlaceKeepsOneCopy) {
    EXPECT_EQ(Clean({PlacedSpan(
                  Style(10), {{'a', 0}, {'b', 10}, {'c', 20}, {' ', -2}, {'a', 0}, {'b', 10}, {'c', 20}})}),
              U"abc");
}

TEST_F(PostProcess, LaterCopyIsTheOneThatStays) {
    XTextPage page;
    // The two copies are offset by 1, so their overlap is 0.9. The x1 of 1 shows the kept 'a' is
    // the later copy.
    AddLine(page, {PlacedSpan(Style(10), {{'a', 0}, {'b', 10}, {'a', 1}, {'b', 11}})});
    page.PostProcess();
    const XTextSpan &span = page.blocks[0].lines[0].spans[0];
    ASSERT_EQ(span.Count(), 2);
    EXPECT_EQ(span.chars[0].box.x1, 1);
}

struct DuplicateCase {
    const char *name;
    double offset;
    double size;
    std::u32string expected;

    friend void PrintTo(const DuplicateCase &c, std::ostream *os) { *os << c.name; }
};

class PostProcessDuplicate : public PostProcess, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(PostProcessDuplicate, WordDrawnTwiceWithAnOffset) {
    const double o = GetParam().offset;
    EXPECT_EQ(Clean({PlacedSpan(
                  Style(GetParam().size),
                  {{'a', 0}, {'b', 10}, {'c', 20}, {' ', 30}, {'a', o}, {'b', 10 + o}, {'c', 20 + o}})}),
              GetParam().expected);
}

// With an offset o the boxes share (10 - o) / 10 of their area. That gives 0.9 and 0.75 for the
// first two cases, which are removed, and 0.65 and 0.6 for the next two, which are kept. A style
// of size 4 is not checked even at offset 0, while size 5 is.
INSTANTIATE_TEST_SUITE_P(Cases, PostProcessDuplicate,
                         ::testing::Values(DuplicateCase{"FakeBold", 1, 10, U"abc"},
                                           DuplicateCase{"Shadow", 2.5, 10, U"abc"},
                                           DuplicateCase{"OverlapBelowSevenTenths", 3.5, 10, U"abc abc"},
                                           DuplicateCase{"FortyPerCent", 4, 10, U"abc abc"},
                                           DuplicateCase{"TinyStyle", 0, 4, U"abc abc"},
                                           DuplicateCase{"SmallestCheckedStyle", 0, 5, U"abc"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The copy in the second span wins. The first span is emptied but stays in the line.
TEST_F(PostProcess, CopyInALaterSpanRemovesTheEarlierCharacters) {
    XTextPage page;
    AddLine(page,
            {PlacedSpan(Style(10), {{'a', 0}, {'b', 10}}), PlacedSpan(Style(12), {{'a', 0}, {'b', 10}})});
    page.PostProcess();
    const XTextLine &line = page.blocks[0].lines[0];
    EXPECT_EQ(SpanText(line.spans[0]), U"");
    EXPECT_EQ(SpanText(line.spans[1]), U"ab");
}

TEST_F(PostProcess, WordDrawnThreeTimesKeepsOneCopy) {
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{'a', 0}, {'b', 10}, {'a', 0}, {'b', 10}, {'a', 0}, {'b', 10}})}),
              U"ab");
}

// The first span's 'a' repeats in the second span and is erased, which moves 'X' to the front. 'X'
// is examined at that same position and, since it repeats at 70 in the second span, is erased too.
// 'Y' has no copy, so the result is "Y" followed by "abX".
TEST_F(PostProcess, CharacterMovedIntoPlaceIsCheckedAgain) {
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{'a', 0}, {'X', 70}, {'Y', 90}}),
                     PlacedSpan(Style(12), {{'a', 0}, {'b', 10}, {'X', 70}})}),
              U"YabX");
}

// The three 'l' boxes at 10, 20 and 40 do not overlap, so equal values alone do not make a
// repetition.
TEST_F(PostProcess, RepeatedLettersSideBySideStay) {
    EXPECT_EQ(Clean({PlacedSpan(Style(10), {{'a', 0}, {'l', 10}, {'l', 20}, {' ', 30}, {'l', 40}})}),
              U"all l");
}

// Each pair overlaps by 0.9 and the copies are interleaved, so every earlier copy is removed one
// at a time.
TEST_F(PostProcess, EachLetterDrawnTwiceKeepsOneCopyOfEach) {
    EXPECT_EQ(
        Clean({PlacedSpan(Style(10), {{'a', 0}, {'a', 1}, {'b', 10}, {'b', 11}, {'c', 20}, {'c', 21}})}),
        U"abc");
}

namespace {

// The removal of characters drawn twice done the plain way: each repeated character is erased where it
// is, the characters after it moving up, and the search scans the rest of the line.
void RemoveRepetitionsByErasing(XTextLine &line) {
    for (std::size_t s = 0; s < line.spans.size(); ++s) {
        XTextSpan &span = line.spans[s];
        int32_t i = 0;
        while (i < span.Count()) {
            std::size_t matchSpan = 0;
            int32_t matchIndex = 0;
            // A space never starts a repetition. Otherwise FindRepetitionByScan reports the span
            // and index of a later copy of this character.
            if (span.chars[i].unicode == 32 || !FindRepetitionByScan(line, s, i, matchSpan, matchIndex)) {
                ++i;
                continue;
            }
            const XTextSpan &other = line.spans[matchSpan];
            const bool sameSpan = matchSpan == s;
            span.chars.erase(span.chars.begin() + i);
            // After an erase in the same span, everything behind i moves down one place, so
            // matchIndex now names the character after the copy. In another span nothing moved,
            // hence the + 1.
            int32_t next = sameSpan ? matchIndex : matchIndex + 1;
            // False marks these as follow-on pairs rather than a first match, so the stricter
            // first-match test of IsDuplicateAt does not apply. i is not advanced because each
            // erase moves the next character into place.
            while (IsDuplicateAt(span, i, other, next, false)) {
                span.chars.erase(span.chars.begin() + i);
                if (!sameSpan)
                    ++next;
            }
            // A single space right after the removed run goes too, which is how "abc abc" becomes
            // "abc". i is not advanced, so the character that moves up is examined again.
            if (i < span.Count() && span.chars[i].unicode == 32)
                span.chars.erase(span.chars.begin() + i);
        }
    }
}

// Each span's characters, boxes bit for bit.
void ExpectSameCharacters(const XTextLine &actual, const XTextLine &expected, int round) {
    ASSERT_EQ(actual.spans.size(), expected.spans.size()) << "round " << round;
    for (std::size_t s = 0; s < actual.spans.size(); ++s) {
        const std::vector<XTextChar> &a = actual.spans[s].chars, &e = expected.spans[s].chars;
        ASSERT_EQ(a.size(), e.size()) << "round " << round << " span " << s;
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].unicode, e[k].unicode) << "round " << round << " span " << s << " at " << k;
            for (const auto &[x, y] :
                 {std::pair{a[k].box.x1, e[k].box.x1}, std::pair{a[k].box.y1, e[k].box.y1},
                  std::pair{a[k].box.x2, e[k].box.x2}, std::pair{a[k].box.y2, e[k].box.y2}})
                EXPECT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y))
                    << "round " << round << " span " << s << " at " << k;
        }
    }
}

} // namespace

TEST(XTextPagePostProcess, KeepsWhatErasingEachRepeatedCharacterWhereItIsKeeps) {
    // The fixed seed makes all 400 random lines the same on every run, so a failing round number
    // can be reproduced.
    std::mt19937 random(29);
    int removed = 0;
    for (int round = 0; round < 400; ++round) {
        XTextLine line = RandomTextLine(random);
        // Spans without characters are not kept in a line.
        std::erase_if(line.spans, [](const XTextSpan &span) { return span.chars.empty(); });
        if (line.spans.empty())
            continue;
        // The reference works on its own copy before PostProcess runs, so both start from the same
        // line.
        XTextLine expected = line;
        RemoveRepetitionsByErasing(expected);
        XTextPage page;
        XTextLine copy = line;
        page.AppendLine(std::move(copy));
        page.PostProcess();
        ASSERT_EQ(page.blocks.size(), 1u);
        ASSERT_EQ(page.blocks[0].lines.size(), 1u);
        ExpectSameCharacters(page.blocks[0].lines[0], expected, round);
        // This relies on the reference keeping every span, even emptied ones, so the span indices
        // of line and expected still correspond.
        for (std::size_t s = 0; s < line.spans.size(); ++s)
            removed += line.spans[s].Count() - expected.spans[s].Count();
    }
    // The total must exceed 1000 so that the comparison covers many removals and not mostly lines
    // without repetitions.
    EXPECT_GT(removed, 1000);
}

// The shared area is divided by the larger box's area. A half-width shift gives 50/100, a 5-by-5
// box inside a 10-by-10 box gives 25/100, and boxes that only touch at x 10 share nothing.
TEST(XTextCharMatching, OverlapRatioIsSharedAreaOverTheLargerBox) {
    const XTextChar a{XRect{0, 0, 10, 10}, 'a'};
    EXPECT_EQ(OverlapRatio(a, a), 1);
    EXPECT_EQ(OverlapRatio(a, XTextChar{XRect{5, 0, 15, 10}, 'a'}), 0.5);
    EXPECT_EQ(OverlapRatio(a, XTextChar{XRect{0, 0, 5, 5}, 'a'}), 0.25);
    EXPECT_EQ(OverlapRatio(a, XTextChar{XRect{20, 0, 30, 10}, 'a'}), 0);
    EXPECT_EQ(OverlapRatio(a, XTextChar{XRect{10, 0, 20, 10}, 'a'}), 0);
}

TEST(XTextCharMatching, DuplicateNeedsStricterOverlapForAFirstMatchWithoutAGoodNeighbour) {
    // Overlap 0.75: enough when the next characters agree, not when they differ or are missing.
    XTextSpan s = MakeSpan(nullptr, U"ab", 0);
    XTextSpan agree = MakeSpan(nullptr, U"ab", 2.5);
    XTextSpan differ = MakeSpan(nullptr, U"ax", 2.5);
    XTextSpan alone = MakeSpan(nullptr, U"a", 2.5);
    // Pairs after the first must not rescue the match: move them away.
    agree.chars[1].box = XRect{100, 0, 110, 10};
    // With the first flag false, a single pair overlapping by 0.75 is enough. An index past the
    // end of the other span gives false, as do different characters, here 'b' against 'a'.
    EXPECT_TRUE(IsDuplicateAt(s, 0, agree, 0, true));
    EXPECT_FALSE(IsDuplicateAt(s, 0, differ, 0, true));
    EXPECT_FALSE(IsDuplicateAt(s, 0, alone, 0, true));
    EXPECT_TRUE(IsDuplicateAt(s, 0, alone, 0, false));
    EXPECT_FALSE(IsDuplicateAt(s, 0, alone, 1, false));
    EXPECT_FALSE(IsDuplicateAt(s, 1, alone, 0, false));
}

// With the first pair moved apart, the pairs at index 1 and 2 still hold the match. With only the
// third pair left in place it still holds, and only once all three are moved does it fail.
TEST(XTextCharMatching, DuplicateFoundThroughTheNextTwoPairs) {
    XTextSpan s = MakeSpan(nullptr, U"abc", 0);
    XTextSpan r = MakeSpan(nullptr, U"abc", 0);
    r.chars[0].box = XRect{50, 0, 60, 10};
    EXPECT_TRUE(IsDuplicateAt(s, 0, r, 0, true));
    r.chars[1].box = XRect{70, 0, 80, 10};
    EXPECT_TRUE(IsDuplicateAt(s, 0, r, 0, true));
    r.chars[2].box = XRect{90, 0, 100, 10};
    EXPECT_FALSE(IsDuplicateAt(s, 0, r, 0, true));
}

// The combining acute U+0301, the tilde and the macron are not accepted as spacing accents.
// ComposeAccent returns 0 when there is no composed form, for a tilde on 'e' as well as for a ring
// over 'e'.
TEST(XTextCharMatching, OnlyTheSixSpacingAccentsCompose) {
    for (const int32_t accent : {0xA8, 0xB4, 0x60, 0x5E, 0x2C6, 0x2DA})
        EXPECT_TRUE(IsSpacingAccent(accent)) << accent;
    for (const int32_t other : {0x301, 0x7E, 0xAF, 0x61})
        EXPECT_FALSE(IsSpacingAccent(other)) << other;
    const XTextChar e{XRect{0, 0, 10, 10}, 'e'};
    EXPECT_EQ(ComposeAccent(XTextChar{XRect{0, 0, 10, 10}, 0x7E}, e), 0);
    EXPECT_EQ(ComposeAccent(XTextChar{XRect{0, 0, 10, 10}, 0x60}, e), 0xE8);
    EXPECT_EQ(ComposeAccent(XTextChar{XRect{0, 0, 10, 10}, 0xA8}, e), 0xEB);
    EXPECT_EQ(ComposeAccent(XTextChar{XRect{0, 0, 10, 10}, 0x2DA}, e), 0);
}

} // namespace
