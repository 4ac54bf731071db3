#include "text/UTF16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ConversionCase {
    const char *label;
    std::string utf16;
    std::string utf8;
};

void PrintTo(const ConversionCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class ConvertUTF16ToUTF8Cases : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConvertUTF16ToUTF8Cases, ConvertsMarkedText) {
    const ConversionCase &c = GetParam();
    const std::optional<std::string> converted = ConvertUTF16ToUTF8(c.utf16.data(), c.utf16.size());
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, c.utf8);
    EXPECT_EQ(converted->c_str()[converted->size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    ConvertUTF16ToUTF8, ConvertUTF16ToUTF8Cases,
    testing::Values(ConversionCase{"LittleEndian", std::string("\xFF\xFE<\0a\0", 6), "\xEF\xBB\xBF<a"},
                    ConversionCase{"BigEndian", std::string("\xFE\xFF\0<\0a", 6), "\xEF\xBB\xBF<a"},
                    ConversionCase{"MarkAlone", "\xFF\xFE", "\xEF\xBB\xBF"},
                    ConversionCase{"SurrogatePairBigEndian", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6),
                                   "\xEF\xBB\xBF\xF0\x9F\x98\x80"},
                    ConversionCase{"SurrogatePairLittleEndian", "\xFF\xFE\xFF\xDB\xFF\xDF",
                                   "\xEF\xBB\xBF\xF4\x8F\xBF\xBF"},
                    ConversionCase{"TwoAndThreeByteUnits", std::string("\xFF\xFE\xE9\0\xAC\x20", 6),
                                   "\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC"},
                    ConversionCase{"LoneHighSurrogateAtEnd", "\xFE\xFF\xD8\x3D", "\xEF\xBB\xBF\xED\xA0\xBD"},
                    ConversionCase{"LoneHighSurrogateBeforeText", std::string("\xFE\xFF\xD8\x3D\0A", 6),
                                   "\xEF\xBB\xBF\xED\xA0\xBD"
                                   "A"},
                    ConversionCase{"LoneLowSurrogate", std::string("\xFE\xFF\xDE\x00", 4),
                                   "\xEF\xBB\xBF\xED\xB8\x80"},
                    ConversionCase{"ReversedPairStaysTwoUnits", std::string("\xFE\xFF\xDE\x00\xD8\x3D", 6),
                                   "\xEF\xBB\xBF\xED\xB8\x80\xED\xA0\xBD"},
                    ConversionCase{"OddFinalByteDropped", std::string("\xFF\xFE<\0a", 5), "\xEF\xBB\xBF<"},
                    ConversionCase{"NulUnitKept", std::string("\xFF\xFE<\0\0\0a\0", 8),
                                   std::string("\xEF\xBB\xBF<\0a", 6)}),
    [](const testing::TestParamInfo<ConversionCase> &info) { return std::string(info.param.label); });

TEST(ConvertUTF16ToUTF8, TextWithoutMarkIsLeftAsItIs) {
    for (const std::string &input : {std::string("<a/>"), std::string("\xEF\xBB\xBF<a/>"),
                                     std::string("\xFF"), std::string(), std::string("\xFE\xFE")}) {
        EXPECT_FALSE(ConvertUTF16ToUTF8(input.data(), input.size()).has_value());
    }
}

} // namespace
