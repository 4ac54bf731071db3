#include "pdf/XPDFObjectText.h"

#include <gtest/gtest.h>

namespace {

// A catalog as cairo writes it, with a comment, a nested dictionary and a string holding key-like text.
constexpr std::string_view kCatalog = "<< /Type /Catalog % the root\n"
                                      "   /Pages 1 0 R\n"
                                      "   /MarkInfo << /Count 9 >>\n"
                                      "   /Lang (x /Count >> \\) y)\n"
                                      "   /Outlines 27 0 R\n"
                                      ">>";

} // namespace

TEST(XPDFObjectText, FindsTopLevelValuesOnly) {
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Pages"), "1 0 R");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Outlines"), "27 0 R");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Type"), "/Catalog");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/MarkInfo"), "<< /Count 9 >>");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Lang"), "(x /Count >> \\) y)");
    EXPECT_FALSE(PDFDictionaryValue(kCatalog, "/Count"));
    EXPECT_FALSE(PDFDictionaryValue(kCatalog, "/Page"));
}

TEST(XPDFObjectText, MalformedDictionariesGiveNothing) {
    const std::string_view bad[] = {"",          "[1 2]",    "<< /A 1",      "<< /A (open >>",
                                    "<< 1 2 >>", "<< /A >>", "<< /A [1 2 >>"};
    for (std::string_view text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PDFDictionaryValue(text, "/A"));
        EXPECT_FALSE(PDFDictionaryWithEntry(text, "/A", "2"));
    }
}

TEST(XPDFObjectText, EntriesAreReplacedOrAdded) {
    EXPECT_EQ(PDFDictionaryWithEntry("<< /Type /Outlines\n/Count -3\n>>", "/Count", "3"),
              "<< /Type /Outlines\n/Count 3\n>>");
    std::optional<std::string> added = PDFDictionaryWithEntry(kCatalog, "/Names", "40 0 R");
    ASSERT_TRUE(added);
    EXPECT_EQ(PDFDictionaryValue(*added, "/Names"), "40 0 R");
    EXPECT_EQ(PDFDictionaryValue(*added, "/Pages"), "1 0 R");
    EXPECT_EQ(PDFDictionaryValue(*added, "/MarkInfo"), "<< /Count 9 >>");
    std::optional<std::string> nested = PDFDictionaryWithEntry(kCatalog, "/Count", "1");
    ASSERT_TRUE(nested);
    EXPECT_EQ(PDFDictionaryValue(*nested, "/MarkInfo"), "<< /Count 9 >>");
    EXPECT_EQ(PDFDictionaryValue(*nested, "/Count"), "1");
}

TEST(XPDFObjectText, RepeatedKeysKeepTheirLastValueInFirstPlace) {
    struct Case {
        std::string_view dict;
        std::optional<std::string> cleaned;
    };
    const Case cases[] = {
        {"<< /x6 6 0 R /x6 6 0 R /x6 6 0 R >>", "<< /x6 6 0 R >>"},
        {"<< /x6 6 0 R /x7 7 0 R /x6 8 0 R >>", "<< /x6 8 0 R /x7 7 0 R >>"},
        {"<< /a << /b 1 /b 2 >> /a [1 2] >>", "<< /a [1 2] >>"},
        {"<< /x6 6 0 R /x7 7 0 R >>", std::nullopt},
        {"<< /a << /b 1 /b 2 >> >>", std::nullopt},
        {"<< /x6 6 0 R /x6", std::nullopt},
        {"[1 2]", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        EXPECT_EQ(PDFDictionaryWithoutRepeatedKeys(c.dict), c.cleaned);
    }
}

TEST(XPDFObjectText, ReferencesAndArraysOfReferences) {
    EXPECT_EQ(PDFReferenceNumber(" 12 0 R "), 12);
    EXPECT_FALSE(PDFReferenceNumber("12 0"));
    EXPECT_FALSE(PDFReferenceNumber("12 0 R 3"));
    EXPECT_FALSE(PDFReferenceNumber("-1 0 R"));
    EXPECT_FALSE(PDFReferenceNumber("/Name"));
    EXPECT_EQ(PDFReferenceArray("[ 2 0 R 11 0 R\n30 0 R ]"), (std::vector<int32_t>{2, 11, 30}));
    EXPECT_EQ(PDFReferenceArray("[]"), std::vector<int32_t>{});
    EXPECT_FALSE(PDFReferenceArray("[ 2 0 R 5 ]"));
    EXPECT_FALSE(PDFReferenceArray("[ 2 0 R"));
    EXPECT_EQ(PDFUnsignedInteger(" 32\n"), 32);
    EXPECT_FALSE(PDFUnsignedInteger("-3"));
    EXPECT_FALSE(PDFUnsignedInteger("3.5"));
}
