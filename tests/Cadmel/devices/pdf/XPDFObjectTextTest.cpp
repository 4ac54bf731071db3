/*
 * Checks the free functions of XPDFObjectText that work on PDF object text. They look up and set
 * top-level dictionary entries, collapse repeated keys, parse references, reference arrays and
 * unsigned integers, and find keywords and tokens while skipping strings, comments and names. Each
 * test feeds literal text and compares the result with expected values, where std::nullopt stands
 * for text the function cannot use.
 */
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
    // Values come back trimmed; /Type's value stops before its trailing comment.
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Pages"), "1 0 R");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Outlines"), "27 0 R");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Type"), "/Catalog");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/MarkInfo"), "<< /Count 9 >>");
    EXPECT_EQ(PDFDictionaryValue(kCatalog, "/Lang"), "(x /Count >> \\) y)");
    // /Count appears only inside /MarkInfo and inside the /Lang string, so no top-level entry
    // matches. /Page is a prefix of /Pages and must not match it.
    EXPECT_FALSE(PDFDictionaryValue(kCatalog, "/Count"));
    EXPECT_FALSE(PDFDictionaryValue(kCatalog, "/Page"));
}

TEST(XPDFObjectText, MalformedDictionariesGiveNothing) {
    // In order: empty, not a dictionary, unclosed, an unclosed string, a non-name key, a key
    // without a value, and an unclosed array.
    const std::string_view bad[] = {"",          "[1 2]",    "<< /A 1",      "<< /A (open >>",
                                    "<< 1 2 >>", "<< /A >>", "<< /A [1 2 >>"};
    for (std::string_view text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PDFDictionaryValue(text, "/A"));
        EXPECT_FALSE(PDFDictionaryWithEntry(text, "/A", "2"));
    }
}

TEST(XPDFObjectText, EntriesAreReplacedOrAdded) {
    // Replacing a value keeps the surrounding layout, including the newlines.
    EXPECT_EQ(PDFDictionaryWithEntry("<< /Type /Outlines\n/Count -3\n>>", "/Count", "3"),
              "<< /Type /Outlines\n/Count 3\n>>");
    std::optional<std::string> added = PDFDictionaryWithEntry(kCatalog, "/Names", "40 0 R");
    ASSERT_TRUE(added);
    EXPECT_EQ(PDFDictionaryValue(*added, "/Names"), "40 0 R");
    EXPECT_EQ(PDFDictionaryValue(*added, "/Pages"), "1 0 R");
    EXPECT_EQ(PDFDictionaryValue(*added, "/MarkInfo"), "<< /Count 9 >>");
    // A key that exists only in a nested dictionary is added at the top level, and the nested one
    // is left as it was.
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
    // The last value wins but takes the place where the key first appeared, e.g. /x6 8 0 R ends up
    // before /x7. Repeats inside nested dictionaries are left alone, so text with no top-level
    // repeat gives nullopt, as do unclosed text and non-dictionaries.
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
    // Surrounding whitespace is allowed; a missing R, a trailing token, a negative number or a
    // name gives nothing.
    EXPECT_EQ(PDFReferenceNumber(" 12 0 R "), 12);
    EXPECT_FALSE(PDFReferenceNumber("12 0"));
    EXPECT_FALSE(PDFReferenceNumber("12 0 R 3"));
    EXPECT_FALSE(PDFReferenceNumber("-1 0 R"));
    EXPECT_FALSE(PDFReferenceNumber("/Name"));
    EXPECT_EQ(PDFReferenceArray("[ 2 0 R 11 0 R\n30 0 R ]"), (std::vector<int32_t>{2, 11, 30}));
    // An empty array gives an empty vector rather than nothing, unlike a non-reference element or
    // a missing closing bracket.
    EXPECT_EQ(PDFReferenceArray("[]"), std::vector<int32_t>{});
    EXPECT_FALSE(PDFReferenceArray("[ 2 0 R 5 ]"));
    EXPECT_FALSE(PDFReferenceArray("[ 2 0 R"));
    EXPECT_EQ(PDFUnsignedInteger(" 32\n"), 32);
    EXPECT_FALSE(PDFUnsignedInteger("-3"));
    EXPECT_FALSE(PDFUnsignedInteger("3.5"));
}

// Keywords are found where they stand as tokens, never inside strings, comments or names; a text cut
// within a token finds nothing there.
TEST(XPDFObjectText, KeywordsAreFoundOnlyAsTokensOfTheirOwn) {
    struct Case {
        std::string_view text;
        // Where "endobj" or "stream" is found; npos: nowhere.
        size_t at;
    };
    constexpr size_t kNowhere = std::string_view::npos;
    // A keyword that touches the end of the text is not found, since the token might continue. An
    // escaped parenthesis keeps a string open, an escaped backslash lets it close, and nested
    // parentheses balance. In "(a\) endobj (b) >> endobj", the string therefore never closes and
    // nothing is found. Hex strings, comments, names and words such as endobjx are skipped.
    const Case cases[] = {
        {"<< /A 1 >>\nendobj", kNowhere},
        {"<< /A 1 >>\nendobj\n", 11},
        {"<< /A 1 >>stream\n", 10},
        {"<< /A (endobj) >>\nendobj\n", 18},
        {"<< /A (x\\) stream) >> endobj\n", 22},
        {"<< /A (a\\) endobj ) >> endobj\n", 23},
        {"<< /A (a\\) endobj (b) >> endobj\n", kNowhere},
        {"<< /A (a\\\\) endobj\n", 12},
        {"<< /A (a (nested) stream) >>\nstream\n", 29},
        {"<< /A (\\\\\\) endobj \\(\\\\) >> endobj\n", 28},
        {"<< /A <656e646f626a> >> endobj\n", 24},
        {"<< /A <endobj> >> endobj\n", 18},
        {"<< /A 1 % stream endobj\n>> endobj\n", 27},
        {"<< /endobj /stream >> endobj\n", 22},
        {"<< /A (endobj\n", kNowhere},
        {"<< /A 1 % endobj", kNowhere},
        {"<< /A 1 >> endstream endobjx xendobj\n", kNowhere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const XPDFToken found = FindPDFKeyword(c.text, {"endobj", "stream"});
        EXPECT_EQ(found.kind == XPDFToken::kEnd ? kNowhere : found.begin, c.at);
    }
}

TEST(XPDFObjectText, TokensOfEveryKind) {
    // Covers each token kind. The comment "%x" up to its newline yields no token, and "(open" runs
    // unclosed to the end of the text.
    constexpr std::string_view text = "12 /Nm#20e (a\\)(b)) <0a 1> << >> ] %x\n R (open";
    const std::vector<std::pair<XPDFToken::Kind, std::string_view>> expected = {
        {XPDFToken::kRegular, "12"},
        {XPDFToken::kName, "/Nm#20e"},
        {XPDFToken::kLiteralString, "(a\\)(b))"},
        {XPDFToken::kHexString, "<0a 1>"},
        {XPDFToken::kDelimiter, "<<"},
        {XPDFToken::kDelimiter, ">>"},
        {XPDFToken::kDelimiter, "]"},
        {XPDFToken::kRegular, "R"},
        {XPDFToken::kLiteralString, "(open"},
    };
    size_t at = 0;
    for (const auto &[kind, token] : expected) {
        SCOPED_TRACE(token);
        const XPDFToken next = NextPDFToken(text, at);
        EXPECT_EQ(next.kind, kind);
        EXPECT_EQ(next.Text(text), token);
        // whole is false only for the unclosed string cut off by the end of the text.
        EXPECT_EQ(next.whole, token != "(open");
        // Each call resumes where the previous token ended.
        at = next.end;
    }
    EXPECT_EQ(NextPDFToken(text, at).kind, XPDFToken::kEnd);
}
