#include "text/UTF8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char *label;
    std::string bytes;
    int rune;
    int used;
};

void PrintTo(const DecodeCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class UTF8ToRuneCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(UTF8ToRuneCases, DecodesOneCodePoint) {
    const DecodeCase &c = GetParam();
    int rune = -1;
    EXPECT_EQ(UTF8ToRune(&rune, c.bytes), c.used);
    EXPECT_EQ(rune, c.rune);
}

INSTANTIATE_TEST_SUITE_P(
    UTF8ToRune, UTF8ToRuneCases,
    testing::Values(DecodeCase{"Ascii", "A", 'A', 1}, DecodeCase{"Nul", std::string(1, '\0'), 0, 1},
                    DecodeCase{"TwoBytes", "\xC3\xA9", 0xE9, 2},
                    DecodeCase{"Euro", "\xE2\x82\xAC", 0x20AC, 3},
                    DecodeCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
                    DecodeCase{"Emoji", "\xF0\x9F\x98\x80", 0x1F600, 4},
                    DecodeCase{"SurrogateAccepted", "\xED\xA0\x80", 0xD800, 3},
                    DecodeCase{"BeyondUnicodeAccepted", "\xF7\xBF\xBF\xBF", 0x1FFFFF, 4},
                    DecodeCase{"OverlongNul", "\xC0\x80", 0xFFFD, 1},
                    DecodeCase{"OverlongThreeBytes", "\xE0\x80\xAF", 0xFFFD, 1},
                    DecodeCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0xFFFD, 1},
                    DecodeCase{"StrayContinuation", "\x80Z", 0xFFFD, 1},
                    DecodeCase{"LeadF8", "\xF8\x88\x80\x80\x80", 0xFFFD, 1},
                    DecodeCase{"LeadFF", "\xFF", 0xFFFD, 1},
                    DecodeCase{"MissingContinuation", "\xE2\x82Z", 0xFFFD, 1},
                    DecodeCase{"NulIsNoContinuation", std::string("\xC3\0", 2), 0xFFFD, 1},
                    DecodeCase{"TruncatedAtEndOfText", "\xF0\x9F\x98", 0xFFFD, 1},
                    DecodeCase{"LoneLeadAtEndOfText", "\xC3", 0xFFFD, 1}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.label); });

struct EncodeCase {
    const char *label;
    int rune;
    std::string bytes;
};

void PrintTo(const EncodeCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class RuneToUTF8Cases : public testing::TestWithParam<EncodeCase> {};

TEST_P(RuneToUTF8Cases, EncodesOneCodePoint) {
    const EncodeCase &c = GetParam();
    char out[4] = {};
    const int count = RuneToUTF8(out, c.rune);
    EXPECT_EQ(std::string(out, static_cast<size_t>(count)), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(RuneToUTF8, RuneToUTF8Cases,
                         testing::Values(EncodeCase{"Nul", 0, std::string(1, '\0')},
                                         EncodeCase{"LastOneByte", 0x7F, "\x7F"},
                                         EncodeCase{"FirstTwoBytes", 0x80, "\xC2\x80"},
                                         EncodeCase{"LastTwoBytes", 0x7FF, "\xDF\xBF"},
                                         EncodeCase{"FirstThreeBytes", 0x800, "\xE0\xA0\x80"},
                                         EncodeCase{"Surrogate", 0xDC00, "\xED\xB0\x80"},
                                         EncodeCase{"LastThreeBytes", 0xFFFF, "\xEF\xBF\xBF"},
                                         EncodeCase{"FirstFourBytes", 0x10000, "\xF0\x90\x80\x80"},
                                         EncodeCase{"LastCodePoint", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
                                         EncodeCase{"BeyondUnicode", 0x110000, "\xEF\xBF\xBD"},
                                         EncodeCase{"Negative", -1, "\xEF\xBF\xBD"}),
                         [](const testing::TestParamInfo<EncodeCase> &info) {
                             return std::string(info.param.label);
                         });

TEST(UTF8, EveryCodePointSurvivesTheRoundTrip) {
    for (int rune = 0; rune <= 0x10FFFF; ++rune) {
        char out[4];
        const int count = RuneToUTF8(out, rune);
        int back = -1;
        ASSERT_EQ(UTF8ToRune(&back, std::string_view(out, static_cast<size_t>(count))), count) << rune;
        ASSERT_EQ(back, rune);
    }
}

// Every code point but the surrogates is a well-formed character and keeps its bytes; a surrogate's three
// bytes become one U+FFFD.
TEST(UTF8, WellFormedTextKeepsEveryCharacter) {
    for (int rune = 0; rune <= 0x10FFFF; ++rune) {
        char out[4];
        const std::string bytes(out, static_cast<size_t>(RuneToUTF8(out, rune)));
        const bool surrogate = rune >= 0xD800 && rune <= 0xDFFF;
        ASSERT_EQ(ToWellFormedUTF8("a" + bytes + "z"), surrogate ? "a\xEF\xBF\xBDz" : "a" + bytes + "z")
            << rune;
    }
}

} // namespace
