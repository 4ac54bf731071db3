/*
 * Tests the conversion of XPS packages to plain text. The TextDriver fixture builds packages of
 * DejaVu Sans Glyphs lines in a scratch folder, converts them with Convert (type 2 for UTF-8, 3
 * for UTF-16) and compares the output byte for byte: a byte-order mark, then each line ending in
 * CRLF. The cases cover page order, surrogate pairs, right-to-left runs, page ranges written back
 * into the settings, progress and cancel, a broken page, outputs that cannot be made or written, a
 * character device, and the whole corpus.
 */
#include "ConversionFixtures.h"
#include "Corpus.h"
#include "GlyphFixtures.h"
#include "RenderFixtures.h"
#include "convert/XPSConvert.h"
#include "document/XPSDocument.h"
#include "document/XProgressInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using ConversionFixtures::FileNames;
using ConversionFixtures::Settings;

namespace {

namespace fs = std::filesystem;

// Output type values; the byte-order marks the tests expect show type 2 gives UTF-8 and type 3
// gives UTF-16 little-endian.
constexpr int32_t kTypeUTF8 = 2;
constexpr int32_t kTypeUTF16 = 3;

// A line of black DejaVu Sans at 12 units per em starting at (20, y).
std::string Line(const std::string &text, int y) {
    // The text goes into UnicodeString as is, so callers pass XML character references such as
    // &#xFB01; directly.
    return R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="12" OriginX="20" )"
           R"(OriginY=")" +
           std::to_string(y) + R"(" UnicodeString=")" + text + R"("/>)";
}

// A right-to-left run (BidiLevel 1) of DejaVu Sans at 12 units per em whose first glyph ends at (x, y).
std::string RightToLeftLine(const std::string &text, int x, int y) {
    // BidiLevel 1 makes the run right to left: the pen starts at OriginX and moves leftwards.
    return R"(<Glyphs Fill="#000000" FontUri="/Fonts/DejaVuSans.ttf" FontRenderingEmSize="12" BidiLevel="1" )"
           R"(OriginX=")" +
           std::to_string(x) + R"(" OriginY=")" + std::to_string(y) + R"(" UnicodeString=")" + text +
           R"("/>)";
}

std::string TextPage(const std::string &content) {
    return RenderFixtures::Page(content, R"(Width="600" Height="800")");
}

// Widens each byte to one code unit, so it is correct only for ASCII input.
std::u16string ToUTF16(const std::string &ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Writes each code unit low byte first: u'A' (0x0041) gives 41 00, matching the FF FE mark.
std::string UTF16LEBytes(const std::u16string &text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

class TextDriver : public ConversionFixtures::DriverTest {
protected:
    // An empty read fails SetUp, so no test runs without the font bytes.
    void SetUp() override {
        m_Sans = ReadFileBytes(GlyphFixtures::kDejaVuSansPath);
        ASSERT_FALSE(m_Sans.empty()) << GlyphFixtures::kDejaVuSansPath;
    }

    // Writes a package of the pages (with the font part) into the scratch folder and returns its path.
    fs::path WritePackage(const std::vector<std::string> &pages) {
        // Pages carry no parts of their own; the font is added once, as a package part under
        // kSansPart.
        std::vector<RenderFixtures::PageFixture> fixtures;
        for (const std::string &page : pages)
            fixtures.push_back({TextPage(page), {}});
        // Every call writes to the same document.xps, replacing any earlier package.
        const fs::path path = m_Folder / "document.xps";
        RenderFixtures::BuildPackage(fixtures, {{std::string(GlyphFixtures::kSansPart), m_Sans}})
            .WriteTo(path.string());
        return path;
    }

    // The two-page document of the encoding tests: two blocks, then a ligature and a private-use character.
    fs::path WriteTwoPages() {
        return WritePackage(
            {Line("Hello", 40) + Line("World", 400), Line("&#xFB01;ne", 40) + Line("A&#xE000;B", 400)});
    }

    std::string m_Sans;
};

} // namespace

TEST_F(TextDriver, PagesAreWrittenInOrderInEitherEncoding) {
    const fs::path source = WriteTwoPages();
    // The fi ligature U+FB01 comes out as "fi" and the private-use U+E000 is dropped. Every line,
    // including the last, ends in CRLF, and pages follow each other with no separator.
    const std::string text = "Hello\r\nWorld\r\nfine\r\nAB\r\n";
    struct Case {
        int32_t type;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {kTypeUTF8, "\xEF\xBB\xBF" + text},
        {kTypeUTF16, "\xFF\xFE" + UTF16LEBytes(ToUTF16(text))},
    };
    for (const Case &c : cases) {
        const fs::path destination = m_Folder / ("out" + std::to_string(c.type) + ".txt");
        XPStoPDFConversionSettings settings = Settings(source, destination, c.type);
        ASSERT_TRUE(Convert(settings)) << c.type;
        EXPECT_EQ(ReadFileBytes(destination), c.expected) << c.type;
    }
    // Only the package and the two outputs are left, so a conversion leaves no other files behind.
    EXPECT_EQ(FileNames(m_Folder.Path()), (std::vector<std::string>{"document.xps", "out2.txt", "out3.txt"}));
}

TEST_F(TextDriver, TextBeyondTheBasicPlaneIsWrittenAsSurrogatePairsInUTF16) {
    const fs::path source = WritePackage({Line("a&#x1D400;b", 40)});
    const fs::path utf8 = m_Folder / "utf8.txt";
    const fs::path utf16 = m_Folder / "utf16.txt";
    XPStoPDFConversionSettings settings8 = Settings(source, utf8, kTypeUTF8);
    XPStoPDFConversionSettings settings16 = Settings(source, utf16, kTypeUTF16);
    ASSERT_TRUE(Convert(settings8));
    ASSERT_TRUE(Convert(settings16));
    // U+1D400 is four UTF-8 bytes, F0 9D 90 80. In UTF-16 it is the pair D835 DC00, which
    // UTF16LEBytes writes as 35 D8 00 DC.
    EXPECT_EQ(ReadFileBytes(utf8), "\xEF\xBB\xBF"
                                   "a\xF0\x9D\x90\x80"
                                   "b\r\n");
    EXPECT_EQ(ReadFileBytes(utf16), "\xFF\xFE" + UTF16LEBytes(u"a\U0001D400b\r\n"));
}

// Right-to-left text is drawn with the pen moving leftwards: its words come out as words, in reading order.
TEST_F(TextDriver, RightToLeftRunsGiveWordsInReadingOrder) {
    // Five space-separated words in reading order. The expected text is this same string, so the
    // leftward drawing order must be undone.
    const std::string sentence = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D5\u05DE\u05D4 "
                                 "\u05E9\u05DC\u05D5\u05DE\u05DA \u05D4\u05D9\u05D5\u05DD";
    const std::string peace = "\u05E9\u05DC\u05D5\u05DD";
    const std::string world = "\u05E2\u05D5\u05DC\u05DD";
    // The second case expects a space between the two words although the page never draws one; the
    // runs are separate on one baseline.
    const struct {
        const char *label;
        std::string page;
        std::string text;
    } cases[] = {
        {"one run", RightToLeftLine(sentence, 500, 40), sentence + "\r\n"},
        // The first word's four letters end well right of 440, where the second word starts.
        {"a run per word, each left of the one before",
         RightToLeftLine(peace, 500, 40) + RightToLeftLine(world, 440, 40), peace + " " + world + "\r\n"},
        {"beside left-to-right lines",
         Line("Hello World", 40) + RightToLeftLine(sentence, 500, 80) + Line("Bye", 120),
         "Hello World\r\n" + sentence + "\r\nBye\r\n"},
    };
    // Each case rewrites document.xps and hebrew.txt.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path source = WritePackage({c.page});
        const fs::path destination = m_Folder / "hebrew.txt";
        XPStoPDFConversionSettings settings = Settings(source, destination, kTypeUTF8);
        ASSERT_TRUE(Convert(settings));
        EXPECT_EQ(ReadFileBytes(destination), "\xEF\xBB\xBF" + c.text);
    }
}

TEST_F(TextDriver, PageRangeLimitsTheTextAndIsWrittenBack) {
    const fs::path source = WritePackage({Line("One", 40), Line("Two", 40), Line("Three", 40)});
    struct Case {
        int32_t rangeType;
        int64_t start, end;
        std::string text;
        int64_t usedStart, usedEnd;
    };
    // Type 0 takes all pages whatever the bounds and writes back 1..3. Type 1 is one page: 2 gives
    // page 2, while 9, past the last page, falls back to page 1. Type 2 is a range clamped to the
    // document: 2..99 becomes 2..3, and 3..2 gives no text with the bounds kept as 3 and 2.
    const std::vector<Case> cases = {
        {0, 3, 3, "One\r\nTwo\r\nThree\r\n", 1, 3}, {1, 2, 2, "Two\r\n", 2, 2}, {1, 9, 9, "One\r\n", 1, 1},
        {2, 2, 99, "Two\r\nThree\r\n", 2, 3},       {2, 3, 2, "", 3, 2},
    };
    for (const Case &c : cases) {
        const fs::path destination = m_Folder / "range.txt";
        XPStoPDFConversionSettings settings = Settings(source, destination, kTypeUTF8);
        // The settings are read and written: Convert stores the bounds it used back into startPage
        // and endPage.
        settings.pageRangeType = c.rangeType;
        settings.startPage = c.start;
        settings.endPage = c.end;
        ASSERT_TRUE(Convert(settings));
        EXPECT_EQ(ReadFileBytes(destination), "\xEF\xBB\xBF" + c.text) << c.rangeType << " " << c.start;
        EXPECT_EQ(settings.startPage, c.usedStart);
        EXPECT_EQ(settings.endPage, c.usedEnd);
    }
}

TEST_F(TextDriver, EveryPageUpToTheLastOfTheRangeIsReported) {
    const fs::path source = WritePackage({Line("One", 40), Line("Two", 40), Line("Three", 40)});
    std::vector<int64_t> reported;
    XProgressInfo progress;
    // The lambda captures nothing, so its state reaches it through progressContext and is cast
    // back here.
    progress.progressCallback = [](void *context, int64_t page) {
        static_cast<std::vector<int64_t> *>(context)->push_back(page);
    };
    progress.progressContext = &reported;
    XPStoPDFConversionSettings settings = Settings(source, m_Folder / "progress.txt", kTypeUTF8);
    settings.progressInfo = &progress;
    settings.pageRangeType = 1;
    settings.startPage = 2;
    ASSERT_TRUE(Convert(settings));
    // With only page 2 selected, the callback gets 1 and then 2: the page before the range is
    // reported as it is passed, and nothing after the range's end.
    EXPECT_EQ(reported, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(ReadFileBytes(m_Folder / "progress.txt"), "\xEF\xBB\xBF"
                                                        "Two\r\n");
}

// A cancel ends the text after the page it came in; one before the start stops the reading of the package,
// and no file is made.
TEST_F(TextDriver, CancelledRunKeepsOnlyThePagesBeforeTheCancel) {
    const fs::path source = WritePackage({Line("One", 40), Line("Two", 40)});
    const fs::path destination = m_Folder / "cancelled.txt";
    XProgressInfo progress;
    progress.progressContext = &progress;
    // Requests a cancel on the first report, which comes during page one.
    progress.progressCallback = [](void *context, int64_t) {
        static_cast<XProgressInfo *>(context)->cancelRequested.store(1);
    };
    XPStoPDFConversionSettings settings = Settings(source, destination, kTypeUTF8);
    settings.progressInfo = &progress;
    ASSERT_TRUE(Convert(settings));
    EXPECT_EQ(ReadFileBytes(destination), "\xEF\xBB\xBF"
                                          "One\r\n");

    // The same progress object is reused and cancelRequested is still 1, so this run starts
    // already cancelled and must make no file.
    fs::remove(destination);
    ASSERT_TRUE(Convert(settings));
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(TextDriver, BrokenPageEndsTheTextAfterTheLastCompletePage) {
    // The middle page holds an unterminated Path element. Convert still succeeds, but the text
    // keeps only page one, and page three is never read.
    const fs::path source = WritePackage({Line("One", 40), "<Path Data=\"M 0 0 L\"", Line("Three", 40)});
    const fs::path destination = m_Folder / "broken.txt";
    XPStoPDFConversionSettings settings = Settings(source, destination, kTypeUTF8);
    ASSERT_TRUE(Convert(settings));
    EXPECT_EQ(ReadFileBytes(destination), "\xEF\xBB\xBF"
                                          "One\r\n");
}

TEST_F(TextDriver, OutputThatCannotBeCreatedFailsWithoutAFile) {
    const fs::path source = WritePackage({Line("One", 40)});
    // The parent folder does not exist, so the output cannot be created.
    const fs::path destination = m_Folder / "missing" / "out.txt";
    XPStoPDFConversionSettings settings = Settings(source, destination, kTypeUTF8);
    EXPECT_FALSE(Convert(settings));
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(FileNames(m_Folder.Path()), (std::vector<std::string>{"document.xps"}));
}

// The limit of 6 bytes leaves room for FF FE and two UTF-16 code units, so the write fails part
// way. Convert must return false, leave the earlier file's bytes as they were, and leave no other
// file in the folder.
TEST_F(TextDriver, OutputThatCannotBeWrittenFailsWithoutAPartialFile) {
    const fs::path source = WritePackage({Line("One", 40), Line("Two", 40)});
    const fs::path destination = m_Folder / "full.txt";
    // An earlier complete text stays as it was.
    {
        std::ofstream earlier(destination, std::ios::binary);
        earlier << "earlier";
    }
    // Room for the byte-order mark and a few letters only.
    EXPECT_FALSE(ConversionFixtures::ConvertWithFileSizeLimit(Settings(source, destination, kTypeUTF16), 6));
    EXPECT_EQ(ReadFileBytes(destination), "earlier");
    EXPECT_EQ(FileNames(m_Folder.Path()), (std::vector<std::string>{"document.xps", "full.txt"}));
}

TEST_F(TextDriver, SpecialFileIsWrittenInPlaceAndAFullDeviceFails) {
    struct stat before {};
    // Writes to /dev/full fail for lack of space; the test is skipped where it is missing or is
    // not a character device.
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full";
    const fs::path source = WritePackage({Line("One", 40)});
    XPStoPDFConversionSettings settings = Settings(source, "/dev/full", kTypeUTF8);
    EXPECT_FALSE(Convert(settings));
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // After the failed conversion the path is still the same character device, not replaced by a
    // regular file.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(TextDriverCorpus, EveryFileConvertsToTextInBothEncodings) {
    const std::vector<fs::path> files = CorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";
    ScratchFolder folder;
    for (const fs::path &file : files) {
        for (const int32_t type : {kTypeUTF8, kTypeUTF16}) {
            const fs::path destination = folder / "out.txt";
            XPStoPDFConversionSettings settings = Settings(file, destination, type);
            testing::internal::CaptureStdout();
            // A corpus file may fail to convert; only the files that convert are checked.
            const bool converted = ConvertXPSFile(&settings, nullptr);
            testing::internal::GetCapturedStdout();
            if (converted) {
                const std::string text = ReadFileBytes(destination);
                // Each output starts with its encoding's mark, and UTF-16 output has an even byte
                // count, so it holds whole code units.
                EXPECT_TRUE(text.starts_with(type == kTypeUTF8 ? "\xEF\xBB\xBF" : "\xFF\xFE")) << file;
                if (type == kTypeUTF16) {
                    EXPECT_EQ(text.size() % 2, 0u) << file;
                }
            }
            // Removes the output so that the next conversion does not find this one's file.
            fs::remove(destination);
        }
    }
}
