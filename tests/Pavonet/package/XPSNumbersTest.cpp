/*
 * Tests for the locale-independent XPS number readers: ReadXPSNumber for one bounded decimal,
 * ReadXPSInteger for saturating integers, ParseXPSDouble for whitespace-tolerant prefixes, and
 * ParseXPSNumbers, ParseXPSPointPair and ReadXPSListNumber for space- and comma-separated lists.
 * Table cases check value and consumed length together, and a seeded random sweep compares
 * decimals against std::from_chars bit for bit.
 */
#include "package/XPSPackageInternal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct NumberCase {
    std::string text;
    double value;
    size_t consumed;
};

TEST(XPSNumbers, ReadsDecimalFormsAndRejectsTheRest) {
    // An exponent counts only with digits after it, so "1e" and "1e+" stop after the 1; inf, nan,
    // doubled signs, bare dots and leading space are rejected with value 0 and nothing consumed.
    // Overflow such as "1e400" is rejected too, but underflow reads as 0 with the whole text
    // consumed, and long mantissas scale exactly, so 1 followed by 400 zeros and e-399 gives 10.
    const NumberCase cases[] = {
        {"12", 12, 2},
        {"+5", 5, 2},
        {"-.5", -0.5, 3},
        {".5", 0.5, 2},
        {"5.", 5, 2},
        {"1e3", 1000, 3},
        {"1E-2", 0.01, 4},
        {"2.5e+1x", 25, 6},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"10-5", 10, 2},
        {"1.2.3", 1.2, 3},
        {"0x1A", 0, 1},
        {"inf", 0, 0},
        {"-inf", 0, 0},
        {"nan", 0, 0},
        {"infinity", 0, 0},
        {"+-5", 0, 0},
        {"--5", 0, 0},
        {".", 0, 0},
        {"-.", 0, 0},
        {"e5", 0, 0},
        {" 5", 0, 0},
        {"", 0, 0},
        {"1e400", 0, 0},
        {"-1e400", 0, 0},
        {"1e-400", 0, 6},
        {"-1e-400", 0, 7},
        {"1" + std::string(400, '0'), 0, 0},
        {"0." + std::string(400, '0') + "1", 0, 403},
        {std::string(400, '0') + "1e-400", 0, 406},
        {"1" + std::string(400, '0') + "e-399", 10, 406},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        double value = 99;
        const char *end = c.text.data() + c.text.size();
        const char *after = ReadXPSNumber(c.text.data(), end, value);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(size_t(after - c.text.data()), c.consumed);
    }
}

// Plain decimals of every length around the limits of exact arithmetic read to the very double, and end
// where, that from_chars gives.
TEST(XPSNumbers, DecimalsReadExactlyAsFromChars) {
    // A fixed seed makes the 200000 generated texts the same on every run.
    std::mt19937_64 generator(20261215);
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "9007199254740991.5",
                                      "0.1",
                                      "0.3",
                                      "123456789012345678.9",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "7.",
                                      "007.50",
                                      "4.35e1",
                                      "4.35E",
                                      "1.7976931348623157"};
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        // Up to 20 integer digits and 24 decimals go past the 2^53 limit of exact integers in a
        // double, where rounding must match from_chars.
        const int integerDigits = int(generator() % 21);
        const int decimals = int(generator() % 25);
        for (int d = 0; d < integerDigits; ++d)
            text += char('0' + generator() % 10);
        if (decimals > 0 || generator() % 4 == 0)
            text += '.';
        for (int d = 0; d < decimals; ++d)
            text += char('0' + generator() % 10);
        if (text.empty() || text == ".")
            text = "0";
        if (text[0] == '.' && text.size() == 1)
            continue;
        // One text in eight gets a tail: "e-3" exercises exponents, "x" exercises stopping at a
        // foreign character.
        if (generator() % 8 == 0)
            text += generator() % 2 ? "e-3" : "x";
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        // A text led by a dot is kept only when a digit follows it, so from_chars always has a
        // number to compare against.
        if (text[0] == '.' && (text.size() < 2 || text[1] < '0' || text[1] > '9'))
            continue;
        const char *end = text.data() + text.size();
        double expected = 0;
        const auto reference = std::from_chars(text.data(), end, expected, std::chars_format::general);
        ASSERT_EQ(reference.ec, std::errc()) << text;
        // Each text is read bare and with a minus sign, which must negate the value exactly and
        // add one character to the consumed length.
        for (const std::string sign : {"", "-"}) {
            const std::string signedText = sign + text;
            double value = 99;
            const char *after =
                ReadXPSNumber(signedText.data(), signedText.data() + signedText.size(), value);
            ASSERT_EQ(value, sign.empty() ? expected : -expected) << signedText;
            ASSERT_EQ(size_t(after - signedText.data()), sign.size() + size_t(reference.ptr - text.data()))
                << signedText;
        }
    }
}

TEST(XPSNumbers, ReadingIgnoresTheProcessLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The German locale uses a decimal comma, so locale-aware parsing would misread "1.5"; without
    // that locale the test is skipped.
    if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";
    const double value = ParseXPSDouble("1.5");
    double numbers[2] = {0, 0};
    ParseXPSNumbers("2.25,3.5", 2, numbers);
    // Restoring the locale before the checks keeps the comma locale from leaking into later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(numbers[0], 2.25);
    EXPECT_EQ(numbers[1], 3.5);
}

TEST(XPSNumbers, IntegersReadTheirLeadingDigitsAndSaturate) {
    // Saturation is symmetric: huge negative texts give minus LLONG_MAX, not LLONG_MIN.
    const std::pair<std::string, long long> cases[] = {
        {"1", 1},
        {"+1", 1},
        {"-3", -3},
        {"1.9", 1},
        {"1e3", 1},
        {".5", 0},
        {"x", 0},
        {"", 0},
        {"99999999999999999999999", std::numeric_limits<long long>::max()},
        {"-99999999999999999999999", -std::numeric_limits<long long>::max()},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(ReadXPSInteger(text.data(), text.data() + text.size()), value) << text;
}

TEST(XPSNumbers, DoubleSkipsLeadingSpaceAndReadsAPrefix) {
    // Unlike ReadXPSNumber, ParseXPSDouble skips leading whitespace, reads a prefix and returns 0
    // when no number stands there.
    EXPECT_EQ(ParseXPSDouble(" \t\r\n0.75"), 0.75);
    EXPECT_EQ(ParseXPSDouble("45deg"), 45);
    EXPECT_EQ(ParseXPSDouble("deg"), 0);
    EXPECT_EQ(ParseXPSDouble(""), 0);
}

// The text, how many numbers to request, the array expected afterwards, and the offset
// ParseXPSNumbers returns.
struct ListCase {
    std::string text;
    int n;
    std::vector<double> values;
    size_t offset;
};

TEST(XPSNumbers, ListsSeparateBySpaceAndSingleCommas) {
    const ListCase cases[] = {
        {"10,20", 2, {10, 20}, 5},  {" 1 , 2 ,3 ", 3, {1, 2, 3}, 10},
        {"1,,2", 3, {1, 0, 2}, 4},  {"1 2 3 4", 2, {1, 2}, 4},
        {"5", 2, {5, 7}, 1},        {"5   ", 2, {5, 7}, 4},
        {"1 x 2", 3, {1, 0, 0}, 2}, {"", 2, {7, 7}, 0},
        {"1e2;3", 2, {100, 0}, 3},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Seeding 7 shows which slots were written: when text runs out, as in "5", the rest keep
        // 7, but a stray "x" or ";" zeroes the remaining slots; an empty item between two commas
        // reads 0, and the offset includes whitespace after the last number read.
        std::vector<double> values(c.values.size(), 7);
        EXPECT_EQ(ParseXPSNumbers(c.text, c.n, values.data()), c.offset);
        EXPECT_EQ(values, c.values);
    }
}

TEST(XPSNumbers, PointPairKeepsMissingValues) {
    double x = 3, y = 4;
    ParseXPSPointPair("1.5, 2.5", x, y);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.5);
    x = 3;
    y = 4;
    // A lone number sets only x; y keeps its earlier value.
    ParseXPSPointPair("8", x, y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 4);
}

TEST(XPSNumbers, ListItemsStopWhereNeitherNumberNorCommaStands) {
    const std::string text = "1, 2 ,,x";
    const char *p = text.data();
    const char *end = p + text.size();
    double value = -1;
    ASSERT_TRUE(ReadXPSListNumber(p, end, value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(ReadXPSListNumber(p, end, value));
    EXPECT_EQ(value, 2);
    ASSERT_TRUE(ReadXPSListNumber(p, end, value));
    EXPECT_EQ(value, 0);
    const char *stuck = p;
    // At "x" the read fails without moving the pointer, and blank text also fails with the pointer
    // left at its start, so callers can see where reading stopped.
    EXPECT_FALSE(ReadXPSListNumber(p, end, value));
    EXPECT_EQ(p, stuck);
    EXPECT_EQ(*p, 'x');
    const std::string blank = "  ";
    const char *q = blank.data();
    EXPECT_FALSE(ReadXPSListNumber(q, q + blank.size(), value));
    EXPECT_EQ(q, blank.data());
}

} // namespace
