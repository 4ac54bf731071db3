#include "text/ReadInteger.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct IntegerCase {
    const char *label;
    const char *text;
    int value;
    const char *rest;
};

void PrintTo(const IntegerCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class ReadIntegerCases : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadIntegerCases, ReadsTheNumberAndMovesPastIt) {
    const IntegerCase &c = GetParam();
    std::string_view cursor = c.text;
    EXPECT_EQ(ReadInteger(cursor), c.value);
    EXPECT_EQ(cursor, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    ReadInteger, ReadIntegerCases,
    testing::Values(IntegerCase{"Plain", "2010-05", 2010, "-05"}, IntegerCase{"LeadingZeros", "007x", 7, "x"},
                    IntegerCase{"LeadingWhiteSpace", " \t\n\v\f\r42", 42, ""},
                    IntegerCase{"PlusSign", "+5:", 5, ":"}, IntegerCase{"MinusSign", "-05:30", -5, ":30"},
                    IntegerCase{"Largest", "2147483647", 2147483647, ""},
                    IntegerCase{"Smallest", "-2147483648", -2147483647 - 1, ""},
                    IntegerCase{"StopsAtDecimalPoint", "1.5", 1, ".5"}),
    [](const testing::TestParamInfo<IntegerCase> &info) { return std::string(info.param.label); });

struct FailureCase {
    const char *label;
    const char *text;
    int code;
    const char *message;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class ReadIntegerFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadIntegerFailures, PrintsTheReasonAndThrows) {
    const FailureCase &c = GetParam();
    std::string_view cursor = c.text;
    testing::internal::CaptureStdout();
    int code = 1;
    try {
        ReadInteger(cursor);
    } catch (const XException &e) {
        code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(cursor, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    ReadInteger, ReadIntegerFailures,
    testing::Values(
        FailureCase{"Empty", "", kTextInvalid, "no integer found"},
        FailureCase{"Letters", "abc", kTextInvalid, "no integer found"},
        FailureCase{"SignAlone", "-", kTextInvalid, "no integer found"},
        FailureCase{"SpaceAfterSign", "+ 5", kTextInvalid, "no integer found"},
        FailureCase{"Hexadecimal", "x10", kTextInvalid, "no integer found"},
        FailureCase{"AboveInt32", "2147483648", kTextInvalid, "integer %ld out of range"},
        FailureCase{"BelowInt32", "-2147483649", kTextInvalid, "integer %ld out of range"},
        FailureCase{"LargestInt64", "9223372036854775807", kTextInvalid, "integer %ld out of range"},
        FailureCase{"SmallestInt64", "-9223372036854775808", kTextInvalid, "integer %ld out of range"},
        FailureCase{"AboveInt64", "9223372036854775808", ERANGE, "error converting integer"},
        FailureCase{"BelowInt64", "-9223372036854775809", ERANGE, "error converting integer"},
        FailureCase{"Huge", "123456789012345678901234567890", ERANGE, "error converting integer"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.label); });

} // namespace
