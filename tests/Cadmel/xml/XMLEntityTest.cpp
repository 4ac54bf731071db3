#include "xml/XMLEntity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EntityCase {
    const char *text;
    int rune;
    size_t used;
};

void PrintTo(const EntityCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class DecodeXMLEntityCases : public testing::TestWithParam<EntityCase> {};

TEST_P(DecodeXMLEntityCases, GivesCodePointAndBytesUsed) {
    int rune = -1;
    EXPECT_EQ(DecodeXMLEntity(&rune, GetParam().text), GetParam().used) << GetParam().text;
    EXPECT_EQ(rune, GetParam().rune) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    DecodeXMLEntity, DecodeXMLEntityCases,
    testing::Values(EntityCase{"&lt;x", '<', 4}, EntityCase{"&gt;", '>', 4}, EntityCase{"&amp;", '&', 5},
                    EntityCase{"&apos;", '\'', 6}, EntityCase{"&quot;", '"', 6}, EntityCase{"&#65;", 'A', 5},
                    EntityCase{"&#x41;", 'A', 6}, EntityCase{"&#x1F600;", 0x1F600, 9},
                    EntityCase{"&#xd800;", 0xD800, 8}, EntityCase{"&#1114111;", 0x10FFFF, 10},
                    EntityCase{"&#1114112;", 0xFFFD, 10},
                    EntityCase{"&#99999999999999999999999;", 0xFFFD, 26},
                    EntityCase{"&#x100000041;", 0xFFFD, 13}, EntityCase{"&#-65;", 0xFFFD, 6},
                    EntityCase{"&# 65;", 'A', 6}, EntityCase{"&#+65;", 'A', 6},
                    EntityCase{"&#x0x41;", 'A', 8}, EntityCase{"&#X41;", '&', 1}, EntityCase{"&#65", '&', 1},
                    EntityCase{"&#65 ;", '&', 1}, EntityCase{"&#;", '&', 1}, EntityCase{"&#x;", '&', 1},
                    EntityCase{"&#xg;", '&', 1}, EntityCase{"&#", '&', 1}, EntityCase{"&LT;", '&', 1},
                    EntityCase{"&lt", '&', 1}, EntityCase{"&nbsp;", '&', 1}, EntityCase{"&", '&', 1}));

TEST(DecodeXMLText, DecodesEveryReferenceAndKeepsTheRest) {
    EXPECT_EQ(DecodeXMLText("a&lt;b&gt;c &amp;&amp; &#233;&#x20AC;&bogus; & &#X41;"),
              "a<b>c && \xC3\xA9\xE2\x82\xAC&bogus; & &#X41;");
    EXPECT_EQ(DecodeXMLText(""), "");
    EXPECT_EQ(DecodeXMLText("&"), "&");
}

} // namespace
