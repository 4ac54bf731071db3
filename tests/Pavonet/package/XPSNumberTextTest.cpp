/*
 * Unit tests for the low-level scanners behind XPS numbers: hex digit values, the set of number
 * characters, unsigned decimal prefixes, atoi-like ints, digit-only ints with a flag, and runs of
 * number characters read as doubles. Each table case feeds one string and checks the value
 * produced and, where a pointer comes back, how many characters were consumed.
 */
#include "package/XPSPackageInternal.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

TEST(XPSNumberText, HexDigitValues) {
    const std::string digits = "0123456789ABCDEFabcdef";
    // Lower-case a to f map to the same 10 to 15 as upper case, so the table repeats those values.
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(HexDigitValue(digits[i]), values[i]) << digits[i];
    // ASCII neighbours of the digit and letter ranges, NUL and 0xFF all read as 0, so 0 also
    // stands for not a hex digit.
    for (int c : {int{'g'}, int{'G'}, int{' '}, int{'/'}, int{':'}, int{'@'}, int{'`'}, 0, 0xFF})
        EXPECT_EQ(HexDigitValue(c), 0) << c;
}

TEST(XPSNumberText, NumberCharacters) {
    for (char c : std::string("0123456789+-.Ee"))
        EXPECT_TRUE(IsNumberCharacter(c)) << c;
    for (char c : std::string("xX ,;fF\t"))
        EXPECT_FALSE(IsNumberCharacter(c)) << c;
}

TEST(XPSNumberText, ParseDecimalReadsLeadingDigits) {
    struct Case {
        const char *text;
        uint64_t value;
        size_t consumed;
    };
    const Case cases[] = {
        {"123abc", 123, 3},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-5", 0, 0},
        {"007", 7, 3},
        {"18446744073709551615", std::numeric_limits<uint64_t>::max(), 20},
        {"123456789012345678901234567890", std::numeric_limits<uint64_t>::max(), 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Seeding 99 shows ParseDecimal writes 0 when no digit leads, as with "-5", since it reads
        // no sign; past 20 digits the value stays at the uint64_t maximum while all 30 digits are
        // still consumed.
        uint64_t value = 99;
        EXPECT_EQ(static_cast<size_t>(ParseDecimal(c.text, value) - c.text), c.consumed);
        EXPECT_EQ(value, c.value);
    }
}

TEST(XPSNumberText, ParseXPSIntegerReadsLikeAtoiWithoutOverflow) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        std::string text;
        int value;
    };
    // Out-of-range texts clamp to INT_MAX or INT_MIN instead of wrapping, even at 400 digits, and
    // reading stops at the first non-digit, so "1e3" gives 1 and "0x10" gives 0.
    const Case cases[] = {
        {"816", 816},
        {"816.5", 816},
        {"  42", 42},
        {"\t\n\r\v\f12", 12},
        {"+7", 7},
        {"-5", -5},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"1e3", 1},
        {"0x10", 0},
        {"1,5", 1},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"99999999999", kMax},
        {std::string(400, '9'), kMax},
        {"-" + std::string(400, '9'), kMin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseXPSInteger(c.text.c_str()), c.value);
    }
}

TEST(XPSNumberText, ParseDigitsOnlyFlagsTextsOfDigits) {
    struct Case {
        std::string text;
        int value;
        bool allDigits;
    };
    const Case cases[] = {
        {"123", 123, true},
        {"", 0, true},
        {"0", 0, true},
        {"12a", 12, false},
        {"-1", -1, false},
        {" 1", 1, false},
        {std::string(40, '9'), std::numeric_limits<int>::max(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starting the flag at the opposite of the expected answer proves ParseDigitsOnly writes
        // it; a sign or leading space still yields a value but clears the flag, while empty text
        // counts as all digits.
        bool allDigits = !c.allDigits;
        EXPECT_EQ(ParseDigitsOnly(c.text.c_str(), allDigits), c.value);
        EXPECT_EQ(allDigits, c.allDigits);
    }
}

TEST(XPSNumberText, ParseNumberTextReadsFiniteNumbersOfTheRun) {
    constexpr double kUntouched = 7.5;
    struct Case {
        std::string text;
        double value;
        size_t consumed;
    };
    // The pointer skips the whole run of number characters even when only a prefix parses, so
    // "1.2.3" gives 1.2 yet consumes 5; runs with no readable number store 0, while empty runs and
    // out-of-range results such as "1e999" leave the value untouched.
    const Case cases[] = {
        {"1.5px", 1.5, 3},
        {"-2e3,4", -2000, 4},
        {"+3", 3, 2},
        {".25 ", 0.25, 3},
        {"1.2.3", 1.2, 5},
        {"1e", 1, 2},
        {"1,5", 1, 1},
        {".", 0, 1},
        {"-", 0, 1},
        {"e5", 0, 2},
        {"+-1", 0, 3},
        {"--1", 0, 3},
        {"", kUntouched, 0},
        {"abc", kUntouched, 0},
        {"nan", kUntouched, 0},
        {"inf", kUntouched, 0},
        {"1e999", kUntouched, 5},
        {"-1e999", kUntouched, 6},
        {"1" + std::string(99, '0'), 1e99, 100},
        {"0." + std::string(80, '0') + "1", 1e-81, 83},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double value = kUntouched;
        EXPECT_EQ(static_cast<size_t>(ParseNumberText(c.text.c_str(), value) - c.text.c_str()), c.consumed);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}
