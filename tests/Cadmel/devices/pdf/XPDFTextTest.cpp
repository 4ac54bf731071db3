#include "pdf/XPDFText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <set>
#include <string>

TEST(XPDFText, UTF16HexStringHasOneGroupPerCodeUnit) {
    struct Case {
        std::string utf8;
        std::string hex;
    };
    const Case cases[] = {
        {"R\xC3\xA9sum\xC3\xA9", "<feff005200e900730075006d00e9>"},
        {"", "<feff>"},
        {"\xF0\x9F\x98\x80", "<feffd83dde00>"}, // U+1F600: a surrogate pair
        {"a\nb)", "<feff0061000a00620029>"},
        {"\xE2\x82\xAC", "<feff20ac>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(PDFUTF16HexString(c.utf8), c.hex);
    }
}

TEST(XPDFText, MalformedUTF8IsRejected) {
    const std::string bad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
    for (const std::string &text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsValidUTF8(text));
        EXPECT_EQ(PDFUTF16HexString(text), "<feff>");
    }
    EXPECT_TRUE(IsValidUTF8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
}

TEST(XPDFText, LiteralStringsEscapeDelimitersAndNonPrintableBytes) {
    EXPECT_EQ(PDFLiteralString("D:20240102030405Z"), "(D:20240102030405Z)");
    EXPECT_EQ(PDFLiteralString("a(b)\\c"), "(a\\(b\\)\\\\c)");
    EXPECT_EQ(PDFLiteralString(std::string("\n\x7F\xC3\xA9\0", 5)), "(\\012\\177\\303\\251\\000)");
}

// A URI keeps its ASCII bytes, escapes and reserved characters included; every other character is
// percent-encoded as UTF-8, and a malformed sequence as U+FFFD.
TEST(XPDFText, URIsArePercentEncodedUTF8InASCII) {
    struct Case {
        const char *label;
        std::string uri;
        std::string written;
    };
    const Case cases[] = {
        {"ASCII", "http://example.com/a%20b/?q=%C3%A9&r=(1)#x y",
         "http://example.com/a%20b/?q=%C3%A9&r=(1)#x y"},
        {"controls", std::string("a\x01\x7F\0b", 5), std::string("a\x01\x7F\0b", 5)},
        {"two-byte character", "http://example.com/caf\xC3\xA9", "http://example.com/caf%C3%A9"},
        {"three and four bytes", "x:\xE2\x82\xAC\xF0\x9F\x98\x80", "x:%E2%82%AC%F0%9F%98%80"},
        {"noncharacter", "x:\xEF\xBF\xBF", "x:%EF%BF%BF"},
        {"lone surrogate",
         "x:a\xED\xA0\x80"
         "b",
         "x:a%EF%BF%BDb"},
        {"overlong slash", "x:\xC0\xAF", "x:%EF%BF%BD"},
        {"stray bytes", "x:\xFF\xFE", "x:%EF%BF%BD%EF%BF%BD"},
        {"cut sequence", "x:\xE2\x82", "x:%EF%BF%BD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PDFURIText(c.uri), c.written);
    }
}

TEST(XPDFText, DestinationNamesKeepOnlySafeCharactersAndStayDistinct) {
    EXPECT_EQ(PDFDestinationName("Page_1.top-2"), "Page_1.top-2");
    EXPECT_EQ(PDFDestinationName("a b"), "a*20b");
    EXPECT_EQ(PDFDestinationName("a*20b"), "a*2A20b");
    EXPECT_EQ(PDFDestinationName("x'(y)\\\xC3\xA9"), "x*27*28y*29*5C*C3*A9");

    const std::string names[] = {"a b", "a*20b", "a*2A20b", "a%20b", "a#20b", "", "*", "**"};
    std::set<std::string> mapped;
    for (const std::string &name : names)
        EXPECT_TRUE(mapped.insert(PDFDestinationName(name)).second) << name;
}

TEST(XPDFText, StringContentEscapesOnlyWhatPDFSyntaxNeeds) {
    struct Case {
        std::string text;
        std::string content;
    };
    const Case cases[] = {
        {"https://example.com/a//b/./c/?q=1&r=%41#f", "https://example.com/a//b/./c/?q=1&r=%41#f"},
        {"http://x/a b'\"", "http://x/a b'\""},
        {"http://x/(a)\\", "http://x/\\(a\\)\\\\"},
        {"http://x/caf\xC3\xA9", "http://x/caf\\303\\251"},
        {std::string("a\nb\0c\x7F", 6), "a\\012b\\000c\\177"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PDFStringContent(c.text), c.content);
        EXPECT_EQ(PDFLiteralString(c.text), "(" + c.content + ")");
    }
}

TEST(XPDFText, NumbersAreFixedClampedAndIndependentOfTheLocale) {
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {1.0 / 3.0, "0.3333"},
        {-7.25, "-7.25"},
        {100, "100"},
        {1e300, "32767"},
        {-1e300, "-32767"},
        {0.00001, "0"},
        {-0.00001, "0"},
        {2.0 / 0.0 - 2.0 / 0.0, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PDFNumber(c.value), c.text);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(XPDFText, DatesAreWrittenInUTC) {
    EXPECT_EQ(FormatPDFUTCDate(0), "D:19700101000000Z");
    EXPECT_EQ(FormatPDFUTCDate(1709251199), "D:20240229235959Z");
}
