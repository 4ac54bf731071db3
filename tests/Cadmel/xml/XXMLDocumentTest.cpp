#include "xml/XXMLDocument.h"
#include "CapturedCall.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A compact picture of a subtree: name, attributes in list order, 'text' and the children in parentheses.
std::string Dump(const XXMLElement *element) {
    std::string out;
    for (; element; element = element->nextSibling) {
        out += element->name;
        for (const XXMLAttribute *attribute = element->attributes; attribute; attribute = attribute->next)
            out += " " + attribute->name + "=[" + attribute->value + "]";
        if (element->text)
            out += " '" + *element->text + "'";
        if (element->firstChild)
            out += "(" + Dump(element->firstChild) + ")";
        if (element->nextSibling)
            out += " ";
    }
    return out;
}

std::string DumpDocument(const XXMLDocument &document) {
    std::string out = document.text ? "'" + *document.text + "'" : "";
    return out + "(" + Dump(document.firstChild) + ")";
}

void Parse(XXMLDocument &document, const std::string &text) {
    document.Parse(text.data(), text.size());
}

struct TreeCase {
    const char *label;
    std::string markup;
    std::string tree;
};

void PrintTo(const TreeCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class XXMLDocumentTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(XXMLDocumentTrees, BuildsTheTree) {
    XXMLDocument document;
    Parse(document, GetParam().markup);
    EXPECT_EQ(DumpDocument(document), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    XXMLDocument, XXMLDocumentTrees,
    testing::Values(
        TreeCase{"EmptyElement", "<a/>", "(a)"}, TreeCase{"OpenAndClose", "<a></a>", "(a)"},
        TreeCase{"ChildrenInDocumentOrder", "<a><b/><c></c><d/></a>", "(a(b c d))"},
        TreeCase{"AttributesNewestFirst", "<a x=\"1\" y='2' z=\"3\"/>", "(a z=[3] y=[2] x=[1])"},
        TreeCase{"AttributesWithoutSpaceBetween", "<a x=\"1\"y='2'>", "(a y=[2] x=[1])"},
        TreeCase{"SpaceAroundEquals", "<a x \t=\n '1' />", "(a x=[1])"},
        TreeCase{"ValuesNotNormalised", "<a x=\"1\t2\r\n<3>'\" y='\"'/>", "(a y=[\"] x=[1\t2\r\n<3>'])"},
        TreeCase{"EmptyValue", "<a x=\"\"/>", "(a x=[])"},
        TreeCase{"EntitiesInValues", "<a v=\"&lt;&gt;&amp;&apos;&quot;\"/>", "(a v=[<>&'\"])"},
        TreeCase{"CharacterReferences", "<a>&#65;&#x41;&#X41;&#233;</a>", "(a 'AA&#X41;\xC3\xA9')"},
        TreeCase{"UnknownEntityKept", "<a>&bogus; &amp</a>", "(a '&bogus; &amp')"},
        TreeCase{"TextNotTrimmed", "<a>  x\n </a>", "(a '  x\n ')"},
        TreeCase{"TextAfterLastChildWins", "<a>one<b/>two<c/>three</a>", "(a 'three'(b c))"},
        TreeCase{"BlankTextAfterChildKeepsEarlierText", "<a>one<b/>\n  </a>", "(a 'one'(b))"},
        TreeCase{"WhitespaceOnlyTextIsNull", "<a> \t\r\n<b>  </b>\n</a>", "(a(b))"},
        TreeCase{"CommentSplitsText", "<a>one<!-- c -->two</a>", "(a 'two')"},
        TreeCase{"CommentWithMarkupInside", "<a><!-- <b/> -- --></a>", "(a)"},
        TreeCase{"ShortestComment", "<!----><a/>", "(a)"},
        TreeCase{"CDATAIsDiscarded", "<a>x<![CDATA[<b>&lt;]]></a>", "(a 'x')"},
        TreeCase{"ProcessingInstructionsDiscarded",
                 "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a><?pi x?></a>", "(a)"},
        TreeCase{"ClosingNamesNotCompared", "<a><b></c>text</>", "(a 'text'(b))"},
        TreeCase{"ClosingTagWithSpaces", "<a><b></ b >x</a >", "(a 'x'(b))"},
        TreeCase{"StrayClosingTagAtRoot", "</x></y><a/>", "(a)"},
        TreeCase{"TruncatedDocument", "<a><b x='1'>text", "(a(b x=[1] 'text'))"},
        TreeCase{"Utf8MarkIsRootText", "\xEF\xBB\xBF<a/>", "'\xEF\xBB\xBF'(a)"},
        TreeCase{"TextOutsideTheDocumentElement", "<a/>after", "'after'(a)"},
        TreeCase{"SeveralTopLevelElements", "<a/><b/>", "(a b)"},
        TreeCase{
            "PrefixedNamesKept",
            "<mc:AlternateContent xmlns:mc=\"urn:m\"><mc:Choice Requires=\"xps\"/></mc:AlternateContent>",
            "(mc:AlternateContent xmlns:mc=[urn:m](mc:Choice Requires=[xps]))"},
        TreeCase{"NameCharacters", "< 9a-b.c_d:e/>", "(9a-b.c_d:e)"},
        TreeCase{"NulEndsTheText", std::string("<a/>\0<<<", 8), "(a)"}, TreeCase{"EmptyInput", "", "()"}),
    [](const testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.label); });

struct MalformedCase {
    const char *label;
    std::string markup;
};

void PrintTo(const MalformedCase &c, std::ostream *os) {
    *os << '"' << c.label << '"';
}

class XXMLDocumentMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(XXMLDocumentMalformed, FailsWithSyntaxError) {
    // The markup is copied into a buffer of its exact length, so any read past it is caught by the sanitizer.
    const std::string &markup = GetParam().markup;
    const auto buffer = std::make_unique<char[]>(markup.size());
    std::copy(markup.begin(), markup.end(), buffer.get());
    XXMLDocument document;
    EXPECT_EQ(ThrownCode([&] { document.Parse(buffer.get(), markup.size()); }), kXMLSyntaxError);
}

INSTANTIATE_TEST_SUITE_P(
    XXMLDocument, XXMLDocumentMalformed,
    testing::Values(
        MalformedCase{"DocumentType", "<!DOCTYPE a><a/>"}, MalformedCase{"BangAlone", "<!"},
        MalformedCase{"CommentWithOneDash", "<!-x-->"}, MalformedCase{"UnterminatedComment", "<!-- x"},
        MalformedCase{"CommentNotClosedByItsOwnDashes", "<!-->"},
        MalformedCase{"UnterminatedCDATA", "<a><![CDATA[x"}, MalformedCase{"LowerCaseCDATA", "<![cdata[x]]>"},
        MalformedCase{"OtherSection", "<![IGNORE[x]]>"},
        MalformedCase{"UnterminatedProcessingInstruction", "<?xml "},
        MalformedCase{"UnterminatedClosingTag", "<a></a"},
        MalformedCase{"ClosingTagWithAttribute", "<a></a x='1'>"}, MalformedCase{"LessThanAlone", "<"},
        MalformedCase{"EmptyTag", "<>"}, MalformedCase{"SpaceOnlyTag", "< >"},
        MalformedCase{"NonAsciiName", "<\xC3\xA9/>"}, MalformedCase{"UnterminatedName", "<a"},
        MalformedCase{"SlashWithoutGreaterThan", "<a/"}, MalformedCase{"SlashThenLetter", "<a/x>"},
        MalformedCase{"BadCharacterAfterName", "<a$>"}, MalformedCase{"EndInAttributes", "<a "},
        MalformedCase{"AttributeWithoutValue", "<a x>"}, MalformedCase{"AttributeWithoutEquals", "<a x '1'>"},
        MalformedCase{"UnquotedValue", "<a x=1>"}, MalformedCase{"EndAfterEquals", "<a x="},
        MalformedCase{"UnterminatedValue", "<a x=\"1>"}, MalformedCase{"MismatchedQuotes", "<a x=\"1'>"},
        MalformedCase{"SlashInAttributes", "<a x=\"1\"/ >"},
        MalformedCase{"BadCharacterInAttributes", "<a x=\"1\" $>"},
        MalformedCase{"NonAsciiAttributeName", "<a \xC3\xA9='1'/>"},
        MalformedCase{"NulInsideTag", std::string("<a \0 x='1'/>", 12)},
        MalformedCase{"NulInsideValue", std::string("<a x='\0'/>", 10)},
        MalformedCase{"UTF16WithoutMark", std::string("<\0a\0/\0>\0", 8)},
        MalformedCase{"UTF16DocumentType", std::string("\xFF\xFE<\0!\0D\0", 8)}),
    [](const testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.label); });

TEST(XXMLDocument, WhatWasBuiltBeforeAnErrorStaysInTheTree) {
    XXMLDocument document;
    EXPECT_THROW(Parse(document, "<a><b/><c x='1'><d x="), XException);
    EXPECT_EQ(DumpDocument(document), "(a(b c x=[1](d)))");
}

TEST(XXMLDocument, LaterOfTwoEqualAttributesIsFound) {
    XXMLDocument document;
    Parse(document, "<a x:Key=\"first\" x:Key=\"second\" other='o'/>");
    ASSERT_NE(document.firstChild, nullptr);
    EXPECT_STREQ(document.firstChild->GetAttribute("x:Key"), "second");
    EXPECT_STREQ(document.firstChild->GetAttribute("other"), "o");
    EXPECT_EQ(document.firstChild->GetAttribute("Key"), nullptr);
    EXPECT_EQ(document.firstChild->GetAttribute("X:Key"), nullptr);
}

TEST(XXMLDocument, ParentLinksLeadToTheRoot) {
    XXMLDocument document;
    Parse(document, "<a><b><c/></b></a>");
    const XXMLElement *c = document.firstChild->firstChild->firstChild;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "c");
    EXPECT_EQ(c->parent->name, "b");
    EXPECT_EQ(c->parent->parent->parent, &document);
}

std::string Utf16(const std::u16string &text, bool bigEndian) {
    std::string bytes;
    for (char16_t unit : u"\uFEFF" + text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

TEST(XXMLDocument, ReadsUTF16InBothByteOrders) {
    const std::u16string markup = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                  u"<Doc Title=\"caf\u00E9\">\u65E5\u672C \U0001F600 &lt;</Doc>";
    for (bool bigEndian : {false, true}) {
        XXMLDocument document;
        const std::string bytes = Utf16(markup, bigEndian);
        document.Parse(bytes.data(), bytes.size());
        EXPECT_EQ(DumpDocument(document),
                  "'\xEF\xBB\xBF'(Doc Title=[caf\xC3\xA9] '\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 <')");
    }
}

TEST(XXMLDocument, UTF16NulUnitEndsTheText) {
    XXMLDocument document;
    const std::string bytes = Utf16(std::u16string(u"<a/>\0<<", 7), false);
    document.Parse(bytes.data(), bytes.size());
    EXPECT_EQ(DumpDocument(document), "'\xEF\xBB\xBF'(a)");
}

TEST(XXMLDocument, InputNeedsNoTrailingNul) {
    const std::string markup = "<a x='1'>text";
    const auto buffer = std::make_unique<char[]>(markup.size());
    std::copy(markup.begin(), markup.end(), buffer.get());
    XXMLDocument document;
    document.Parse(buffer.get(), markup.size());
    EXPECT_EQ(DumpDocument(document), "(a x=[1] 'text')");
}

TEST(XXMLDocument, DetachedDocumentElementOutlivesTheRoot) {
    std::unique_ptr<XXMLElement> page;
    {
        XXMLDocument document;
        Parse(document, "<FixedPage Width='816'><Path/><Glyphs/></FixedPage>");
        page.reset(document.firstChild);
        document.ownsChildren = 0;
    }
    ASSERT_TRUE(page);
    EXPECT_EQ(Dump(page.get()), "FixedPage Width=[816](Path Glyphs)");
}

TEST(XXMLDocument, MillionNestedElementsParseAndFree) {
    constexpr int depth = 1000000;
    std::string markup;
    for (int i = 0; i < depth; ++i)
        markup += "<a>";
    markup += "deep";
    for (int i = 0; i < depth; ++i)
        markup += "</a>";
    markup += "<tail/>";
    XXMLDocument document;
    Parse(document, markup);
    int count = 0;
    const XXMLElement *element = document.firstChild;
    for (; element->firstChild; element = element->firstChild)
        ++count;
    EXPECT_EQ(count + 1, depth);
    EXPECT_EQ(element->text, "deep");
    ASSERT_NE(document.firstChild->nextSibling, nullptr);
    EXPECT_EQ(document.firstChild->nextSibling->name, "tail");
}

TEST(XXMLDocument, MillionUnclosedElementsParseAndFree) {
    std::string markup;
    for (int i = 0; i < 1000000; ++i)
        markup += "<b x='1'>";
    XXMLDocument document;
    Parse(document, markup);
    EXPECT_EQ(document.cursor->name, "b");
    EXPECT_STREQ(document.cursor->GetAttribute("x"), "1");
}

TEST(XXMLDocument, MillionSiblingsKeepDocumentOrder) {
    constexpr int width = 1000000;
    std::string markup = "<r>";
    for (int i = 0; i < width; ++i)
        markup += "<c n='" + std::to_string(i) + "'/>";
    markup += "</r>";
    XXMLDocument document;
    Parse(document, markup);
    int index = 0;
    for (const XXMLElement *child = document.firstChild->firstChild; child;
         child = child->nextSibling, ++index) {
        if (child->GetAttribute("n") != std::to_string(index))
            FAIL() << "child " << index << " is out of order";
    }
    EXPECT_EQ(index, width);
}

TEST(XXMLDocument, MillionAttributesFree) {
    std::string markup = "<a";
    for (int i = 0; i < 1000000; ++i)
        markup += " k='v'";
    markup += " k='last'/>";
    XXMLDocument document;
    Parse(document, markup);
    EXPECT_STREQ(document.firstChild->GetAttribute("k"), "last");
}

} // namespace
