/*
 * Tests how a text page is exported as plain text and how the byte order mark is written ahead of
 * a file's pages. PageOf builds a page from strings and Export turns the buffer from
 * ExportPlainText into bytes. The parameterised cases run the same page through both encodings and
 * compare it with a UTF-8 string and a UTF-16 string turned into little-endian bytes. The file
 * test writes the mark first, then the text of each page that has any, to a scratch file, and
 * reads the file back.
 */
#include "FileBytes.h"
#include "PageTextFixtures.h"
#include "ScratchFile.h"
#include "output/XOutputFileStream.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A page of one block per entry of `lines`, each character 10 units wide.
XTextPage PageOf(const std::vector<std::u32string> &lines) {
    XTextPage page;
    for (const std::u32string &text : lines) {
        XTextLine line;
        line.AppendSpan(MakeSpan(nullptr, text, 0));
        page.AppendLine(std::move(line));
    }
    return page;
}

// Only called on pages that yield text; ExportPlainText returns a null buffer for a page without
// text, which PageWithoutTextGivesNothing checks directly.
std::string Export(const XTextPage &page, bool utf16) {
    XBufferPtr buffer = page.ExportPlainText(utf16);
    return BufferBytes(buffer.get());
}

// One export case: the text of each block, the expected UTF-8 bytes, and the expected UTF-16 code
// units, which LittleEndian turns into bytes before they are compared. PrintTo makes the case name
// appear in failure messages.
struct PlainTextCase {
    const char *name;
    std::vector<std::u32string> lines;
    std::string utf8;
    std::u16string utf16;

    friend void PrintTo(const PlainTextCase &c, std::ostream *os) { *os << c.name; }
};

class PlainTextExport : public ::testing::TestWithParam<PlainTextCase> {};

TEST_P(PlainTextExport, WritesTheSameTextInBothEncodings) {
    const XTextPage page = PageOf(GetParam().lines);
    EXPECT_EQ(Export(page, false), GetParam().utf8);
    // The UTF-16 export is compared with bare little-endian code units, so ExportPlainText itself
    // writes no mark; the mark comes only from WriteByteOrderMark.
    EXPECT_EQ(Export(page, true), LittleEndian(GetParam().utf16));
}

// The cases pin these rules down. Every written line ends in CR LF, the last one too. A run of
// spaces and line-break controls keeps only its first character. A tab is always written, and a
// space directly after it is dropped. Other controls, including zero, are dropped, and so are
// private-use characters up to U+F8FF, while U+F900 and supplementary private use stay. Surrogates
// and values past U+10FFFF become spaces. A line left with no visible text writes nothing, not
// even its line end, and a leading space is kept only on the page's first line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextExport,
    ::testing::Values(
        PlainTextCase{"OneLine", {U"Hello"}, "Hello\r\n", u"Hello\r\n"},
        PlainTextCase{"LinesInOrder",
                      {U"one", U"two", U"three"},
                      "one\r\ntwo\r\nthree\r\n",
                      u"one\r\ntwo\r\nthree\r\n"},
        PlainTextCase{"TwoSpacesCollapse", {U"a  b"}, "a b\r\n", u"a b\r\n"},
        PlainTextCase{"WhiteSpaceRunKeepsItsFirst", {U"a \n\r\x0B\x0C b"}, "a b\r\n", u"a b\r\n"},
        PlainTextCase{"TabThenSpaceKeepsTheTab", {U"a\t b"}, "a\tb\r\n", u"a\tb\r\n"},
        PlainTextCase{"SpaceThenTabKeepsBoth", {U"a \tb"}, "a \tb\r\n", u"a \tb\r\n"},
        PlainTextCase{"TabsAreAlwaysWritten", {U"a\t\tb"}, "a\t\tb\r\n", u"a\t\tb\r\n"},
        PlainTextCase{"ControlsDropped",
                      {std::u32string(U"a\x01\x08", 3) + U"\x0E\x1F" + std::u32string(1, 0) + U"b"},
                      "ab\r\n",
                      u"ab\r\n"},
        PlainTextCase{
            "PrivateUseDropped", {U"a\uE000\uF000\uF8FFb\uF900"}, "ab\xEF\xA4\x80\r\n", u"ab\uF900\r\n"},
        PlainTextCase{"SpaceOnlyLineOmitted", {U"a", U" ", U"b"}, "a\r\nb\r\n", u"a\r\nb\r\n"},
        PlainTextCase{"SpacesOnlyLineOmitted", {U"a", U"   ", U"b"}, "a\r\nb\r\n", u"a\r\nb\r\n"},
        PlainTextCase{"LeadingSpaceOfFirstLineKept", {U" a"}, " a\r\n", u" a\r\n"},
        PlainTextCase{"LeadingSpaceAfterALineBreakDropped", {U"a", U" b"}, "a\r\nb\r\n", u"a\r\nb\r\n"},
        PlainTextCase{"TrailingSpaceKept", {U"a "}, "a \r\n", u"a \r\n"},
        PlainTextCase{"ControlsOnlyLineWritesNothing", {U"a", U"\x01", U"b"}, "a\r\nb\r\n", u"a\r\nb\r\n"},
        PlainTextCase{"TabOnlyLine", {U"\t"}, "\t\r\n", u"\t\r\n"},
        PlainTextCase{"Accented", {U"caf\u00E9 \u05D0"}, "caf\xC3\xA9 \xD7\x90\r\n", u"caf\u00E9 \u05D0\r\n"},
        PlainTextCase{"BeyondTheBasicPlane",
                      {U"\U0001D400x\U0010FFFD"},
                      "\xF0\x9D\x90\x80x\xF4\x8F\xBF\xBD\r\n",
                      u"\U0001D400x\U0010FFFD\r\n"},
        PlainTextCase{
            "SupplementaryPrivateUseKept", {U"\U000F0000"}, "\xF3\xB0\x80\x80\r\n", u"\U000F0000\r\n"},
        PlainTextCase{"ValuesThatAreNoCharactersBecomeSpaces",
                      {std::u32string{U'a', char32_t(0xD800), U'b', char32_t(0x110000)}},
                      "a b \r\n",
                      u"a b \r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A page with no blocks and a page whose lines hold only spaces or controls both give a null
// buffer rather than an empty one.
TEST(PlainTextExport, PageWithoutTextGivesNothing) {
    EXPECT_EQ(XTextPage().ExportPlainText(false), nullptr);
    EXPECT_EQ(XTextPage().ExportPlainText(true), nullptr);
    const XTextPage blank = PageOf({U"  ", U" ", U"\x01\x02"});
    EXPECT_EQ(blank.ExportPlainText(false), nullptr);
    EXPECT_EQ(blank.ExportPlainText(true), nullptr);
}

// The second span starts at x 20, right where "ab" ends. The spans are simply concatenated, with
// no space inserted between them.
TEST(PlainTextExport, SpansOfALineJoinWithoutSeparator) {
    XTextPage page;
    AddLine(page, {MakeSpan(nullptr, U"ab", 0), MakeSpan(nullptr, U"cd", 20)});
    EXPECT_EQ(Export(page, false), "abcd\r\n");
}

// A tab plus CR LF is three bytes, and both the length and the capacity are 3, so the buffer is
// sized to fit its text exactly. The control-only page still gives null.
TEST(PlainTextExport, SmallResultsStillGetABuffer) {
    const XTextPage page = PageOf({U"\x01"});
    XTextPage single;
    XTextLine line;
    line.AppendSpan(MakeSpan(nullptr, U"\t", 0));
    single.AppendLine(std::move(line));
    XBufferPtr buffer = single.ExportPlainText(false);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetLength(), 3);
    EXPECT_EQ(buffer->GetCapacity(), 3u);
    EXPECT_EQ(page.ExportPlainText(false), nullptr);
}

struct FileCase {
    const char *name;
    bool utf16;
    std::string expected;

    friend void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }
};

class PlainTextFile : public ::testing::TestWithParam<FileCase> {};

// What the text conversion writes: the mark, then each page's text.
TEST_P(PlainTextFile, StartsWithTheByteOrderMarkAndHoldsThePagesInOrder) {
    // The middle page holds only a space, so ExportPlainText returns null for it and the if below
    // skips it. The expected file therefore has no blank line between the pages.
    const XTextPage first = PageOf({U"Title", U"fi \U0001D400"});
    const XTextPage empty = PageOf({U" "});
    const XTextPage second = PageOf({U"end"});
    ScratchFile file;
    XOutputFileStream stream;
    stream.Open(file.Path().c_str());
    ASSERT_TRUE(XTextPage::WriteByteOrderMark(stream, GetParam().utf16));
    for (const XTextPage *page : {&first, &empty, &second})
        if (XBufferPtr text = page->ExportPlainText(GetParam().utf16)) {
            // WriteBuffer returns the number of bytes it wrote, so a short write fails here.
            ASSERT_EQ(stream.WriteBuffer(text.get()), text->GetLength());
        }
    // Close returns 0 on success, and the file is read only after it is closed.
    ASSERT_EQ(stream.Close(), 0);
    EXPECT_EQ(ReadFileBytes(file.Path()), GetParam().expected);
}

// Each expectation is the mark for its encoding followed by the pages' lines in order. The UTF-16
// mark is the two-byte little-endian one, matching the order of the code units.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PlainTextFile,
    ::testing::Values(FileCase{"UTF8", false, "\xEF\xBB\xBFTitle\r\nfi \xF0\x9D\x90\x80\r\nend\r\n"},
                      FileCase{"UTF16", true,
                               "\xFF\xFE" + LittleEndian(u"Title\r\nfi \U0001D400\r\nend\r\n")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlainTextFile, RefusedByteOrderMarkIsReported) {
    for (const bool utf16 : {false, true}) {
        // A stream limited to one byte cannot take either mark, which is two or three bytes long,
        // so WriteByteOrderMark must return false rather than leave a partial mark unreported.
        MemoryOutputStream full(1);
        EXPECT_FALSE(XTextPage::WriteByteOrderMark(full, utf16));
        MemoryOutputStream room;
        EXPECT_TRUE(XTextPage::WriteByteOrderMark(room, utf16));
        EXPECT_EQ(room.Bytes(), utf16 ? "\xFF\xFE" : "\xEF\xBB\xBF");
    }
}

} // namespace
