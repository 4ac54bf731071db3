// PDF page text into text documents: names, ranges, formats read back by independent readers, locked and
// unreadable PDFs, cancellation.
#include "pdftotext/PDFToTextDocuments.h"

#include "FileBytes.h"
#include "FolderCreations.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One page per string, each line of it drawn as a line of text; an empty string gives a blank page.
void MakeTextPDF(const fs::path &path, const std::vector<std::string> &pages) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t *cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    for (const std::string &text : pages) {
        // Each page starts 72 points (one inch) below the top edge, and each line sits 20 points
        // under the one before, so a page of three lines draws at y = 72, 92 and 112.
        double y = 72;
        size_t start = 0;
        // An empty string never enters this loop, so only cairo_show_page runs and the page stays
        // blank; a trailing '\n' ends the loop with start equal to the size, so it draws no extra
        // empty line.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            cairo_move_to(cr, 72, y);
            cairo_show_text(cr, text.substr(start, end - start).c_str());
            y += 20;
            start = end + 1;
        }
        cairo_show_page(cr);
    }
    // The context is destroyed before the surface because it holds a reference to it; the PDF file
    // is complete only once the surface is finished, so no test reads it before this point.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Page numbers start at 1, so the tests can look up "Page number N" in the output for the N-th
// page of the PDF.
std::vector<std::string> NumberedPages(int count) {
    std::vector<std::string> pages;
    for (int i = 1; i <= count; ++i)
        pages.push_back("Page number " + std::to_string(i));
    return pages;
}

// The single quotes keep a path that contains spaces as one argument of the shell command.
std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

// Newlines, carriage returns, form feeds and spaces are dropped so that readers which wrap or pad
// text differently still compare equal; tabs are kept. For example, "Grüße Ωμέγα" becomes
// "GrüßeΩμέγα".
std::string Collapsed(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != '\f' && c != ' ')
            out.push_back(c);
    return out;
}

// Reports cancelled once the latest reported page reaches the page given to the constructor: with
// 2, it says no after page 1 and yes after page 2.
class Cancelling : public ProgressTarget {
public:
    explicit Cancelling(int64_t afterPage) : m_AfterPage(afterPage) {}
    bool IsConversionCancelled() override { return m_LastPage >= m_AfterPage; }
    // The callback hands back the ProgressTarget pointer it was given, and the static_cast is
    // valid only because the tests register a Cancelling object.
    static void Report(ProgressTarget *target, int64_t page) {
        auto *self = static_cast<Cancelling *>(target);
        self->m_Reported.push_back(page);
        self->m_LastPage = page;
    }
    std::vector<int64_t> m_Reported;

private:
    int64_t m_AfterPage;
    // Starts at 0, so no conversion is cancelled before its first report unless the limit is 0 or
    // less.
    int64_t m_LastPage = 0;
};

class PDFToTextDocumentsTest : public ::testing::Test {
protected:
    // Per-page mode, base name "report" and ".txt" into the out folder; each test changes single
    // fields of this.
    PDFToTextConversionOptions Options(const fs::path &pdf) {
        PDFToTextConversionOptions options;
        options.sourceURL = pdf;
        options.destinationURL = m_Out;
        options.baseName = "report";
        options.fileExtension = "txt";
        options.onePerPage = 1;
        return options;
    }

    ScratchFolder m_Folder;
    // Members are built in declaration order, so m_Folder exists before this lambda creates its
    // out folder.
    fs::path m_Out = [this] {
        fs::create_directory(m_Folder.Path() / "out");
        return m_Folder.Path() / "out";
    }();
};

} // namespace

// One page gives an unnumbered name, 9 pages give one digit, and 120 pages give three digits with
// leading zeros, such as "report-007.txt".
TEST_F(PDFToTextDocumentsTest, PerPageNamesArePaddedToThePageCountsDigits) {
    struct Case {
        int pages;
        std::vector<std::string> expected;
    };
    std::vector<std::string> nine, hundredTwenty;
    for (int i = 1; i <= 9; ++i)
        nine.push_back("report-" + std::to_string(i) + ".txt");
    for (int i = 1; i <= 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "report-%03d.txt", i);
        hundredTwenty.push_back(name);
    }
    const std::vector<Case> cases = {{1, {"report.txt"}}, {9, nine}, {120, hundredTwenty}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        // The folder is emptied between cases so that FileNames sees only this case's output.
        fs::remove_all(m_Out);
        fs::create_directory(m_Out);
        const fs::path pdf = m_Folder.Path() / ("pages" + std::to_string(c.pages) + ".pdf");
        MakeTextPDF(pdf, NumberedPages(c.pages));
        EXPECT_TRUE(ConvertPDFToTextDocuments(Options(pdf)));
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FileNames(m_Out), expected);
        // c.expected is still in page order here, so back() is the last page, for example
        // "report-120.txt", which must hold "Page number 120".
        const std::string last = ReadFileBytes(m_Out / c.expected.back());
        EXPECT_NE(last.find("Page number " + std::to_string(c.pages)), std::string::npos) << last;
    }
}

// Type 2 from page 3 with last page 0 covers pages 3 to 5. Blank page 4 gives no file, and the
// taken name "report-3.txt" makes page 3 go to "report-3 1.txt" while the old file keeps "kept".
TEST_F(PDFToTextDocumentsTest, RangesBlankPagesAndTakenNames) {
    const fs::path pdf = m_Folder.Path() / "five.pdf";
    std::vector<std::string> pages = NumberedPages(5);
    pages[3] = ""; // page 4 has no text
    MakeTextPDF(pdf, pages);
    WriteFileBytes(m_Out / "report-3.txt", "kept");

    PDFToTextConversionOptions options = Options(pdf);
    options.pageRangeType = 2;
    options.firstPage = 3;
    options.lastPage = 0; // to the end
    FolderCreations created(m_Out);
    EXPECT_TRUE(ConvertPDFToTextDocuments(options));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(m_Out), (std::vector<std::string>{"report-3 1.txt", "report-3.txt", "report-5.txt"}));
    EXPECT_EQ(ReadFileBytes(m_Out / "report-3.txt"), "kept");
    EXPECT_NE(ReadFileBytes(m_Out / "report-3 1.txt").find("Page number 3"), std::string::npos);

    struct Invalid {
        uint32_t type;
        int64_t first;
    };
    // With five pages, type 1 rejects first pages 0 and 6 and type 2 rejects -1 and 9; each
    // rejection must add no file, so the count stays at 3.
    for (const Invalid &invalid : {Invalid{1, 0}, Invalid{1, 6}, Invalid{2, -1}, Invalid{2, 9}}) {
        options.pageRangeType = invalid.type;
        options.firstPage = invalid.first;
        EXPECT_FALSE(ConvertPDFToTextDocuments(options)) << invalid.type << " " << invalid.first;
    }
    EXPECT_EQ(FileNames(m_Out).size(), 3u);
}

TEST_F(PDFToTextDocumentsTest, OneFileJoinsThePagesInOrder) {
    const fs::path pdf = m_Folder.Path() / "three.pdf";
    MakeTextPDF(pdf, NumberedPages(3));
    PDFToTextConversionOptions options = Options(pdf);
    // Joining mode, and an empty base name takes the PDF's stem, so "three.pdf" becomes
    // "three.txt".
    options.onePerPage = 0;
    options.baseName.clear(); // the PDF's name
    EXPECT_TRUE(ConvertPDFToTextDocuments(options));
    EXPECT_EQ(FileNames(m_Out), std::vector<std::string>{"three.txt"});
    const std::string text = ReadFileBytes(m_Out / "three.txt");
    const size_t one = text.find("Page number 1"), two = text.find("Page number 2"),
                 three = text.find("Page number 3");
    // Only the last position is asserted, yet a missing first or second line would give npos, the
    // largest value, and fail the EXPECT_LT checks below.
    ASSERT_NE(three, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
}

TEST_F(PDFToTextDocumentsTest, EveryWrittenFormatReadsBackWithAnIndependentReader) {
    // Non-ASCII letters, braces and a backslash, which each format must carry through and which
    // RTF has to escape.
    const std::string line = "Grüße Ωμέγα {braces} back\\slash";
    const fs::path pdf = m_Folder.Path() / "script.pdf";
    MakeTextPDF(pdf, {line});
    struct Case {
        uint32_t format;
        std::string extension;
        std::string reader; // prints the document as UTF-8 text
    };
    const std::vector<Case> cases = {
        {kPDFTextUTF8, "txt", "cat"},
        {kPDFTextUTF16, "txt", "iconv -f UTF-16 -t UTF-8"},
        {kPDFTextRTF, "rtf", "pandoc -f rtf -t plain"},
        {kPDFTextDOCX, "docx", "pandoc -f docx -t plain"},
        {kPDFTextODT, "odt", "pandoc -f odt -t plain"},
        // pandoc reads no Word 97 files: LibreOffice prints the text (after a byte-order mark), with a
        // profile of the test's own.
        {kPDFTextDOC, "doc",
         "sh -c 'soffice -env:UserInstallation=file://" + (m_Folder.Path() / "profile").string() +
             " --headless --cat \"$0\" 2>/dev/null | sed \"1s/^\\xEF\\xBB\\xBF//\"'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        fs::remove_all(m_Out);
        fs::create_directory(m_Out);
        PDFToTextConversionOptions options = Options(pdf);
        options.outputFormat = c.format;
        options.fileExtension = c.extension;
        // ASSERT stops the test at the first format that fails, before a reader runs on a file
        // that does not exist.
        ASSERT_TRUE(ConvertPDFToTextDocuments(options));
        const fs::path file = m_Out / ("report." + c.extension);
        // The reader must exit with 0, and its output, with spacing removed, must equal the drawn
        // line.
        const ToolResult read = RunCommandWithStatus(c.reader + " " + Quoted(file));
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_EQ(Collapsed(read.output), Collapsed(line)) << read.output;
    }

    // An RTFD document is a folder holding the RTF.
    fs::remove_all(m_Out);
    fs::create_directory(m_Out);
    PDFToTextConversionOptions options = Options(pdf);
    options.outputFormat = kPDFTextRTFD;
    options.fileExtension = "rtfd";
    ASSERT_TRUE(ConvertPDFToTextDocuments(options));
    EXPECT_EQ(FileNames(m_Out), std::vector<std::string>{"report.rtfd"});
    // The RTF inside the RTFD folder is named TXT.rtf, and it is read like a plain RTF file.
    const ToolResult read =
        RunCommandWithStatus("pandoc -f rtf -t plain " + Quoted(m_Out / "report.rtfd" / "TXT.rtf"));
    EXPECT_EQ(Collapsed(read.output), Collapsed(line)) << read.output;
}

TEST_F(PDFToTextDocumentsTest, FormatsThatCannotBeWrittenLeaveNothing) {
    const fs::path pdf = m_Folder.Path() / "one.pdf";
    MakeTextPDF(pdf, NumberedPages(1));
    // Zero, 8 and a far-off value are all rejected, and each rejection leaves the out folder
    // empty.
    for (uint32_t format : {0u, 8u, 1000u}) {
        PDFToTextConversionOptions options = Options(pdf);
        options.outputFormat = format;
        EXPECT_FALSE(ConvertPDFToTextDocuments(options)) << format;
        EXPECT_TRUE(FileNames(m_Out).empty()) << format;
    }
}

TEST_F(PDFToTextDocumentsTest, WordFilesNeedLibreOfficeAndAreAWord97File) {
    const fs::path pdf = m_Folder.Path() / "one.pdf";
    MakeTextPDF(pdf, NumberedPages(1));
    PDFToTextConversionOptions options = Options(pdf);
    options.outputFormat = kPDFTextDOC;
    options.fileExtension = "doc";
    {
        // With PATH pointing only at the scratch folder, no LibreOffice can be found, so the Word
        // 97 conversion fails and writes nothing; once the block ends, the same options must
        // succeed.
        const ScopedEnvironment path("PATH", m_Folder.Path().c_str());
        EXPECT_FALSE(ConvertPDFToTextDocuments(options));
        EXPECT_TRUE(FileNames(m_Out).empty());
    }
    ASSERT_TRUE(ConvertPDFToTextDocuments(options));
    // A compound file, as Word 97 documents are.
    EXPECT_EQ(ReadFileBytes(m_Out / "report.doc").substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

TEST_F(PDFToTextDocumentsTest, LockedAndUnreadablePDFs) {
    const fs::path pdf = m_Folder.Path() / "plain.pdf";
    MakeTextPDF(pdf, NumberedPages(2));
    const fs::path locked = m_Folder.Path() / "locked.pdf";
    // qpdf takes the user password "user", the owner password "owner" and a 256-bit key.
    ASSERT_EQ(RunCommandWithStatus("qpdf --encrypt user owner 256 -- " + Quoted(pdf) + " " + Quoted(locked))
                  .exitCode,
              0);

    PDFToTextConversionOptions options = Options(locked);
    // A wrong password makes the call return false rather than throw, and it must write no file.
    options.password = "wrong";
    EXPECT_FALSE(ConvertPDFToTextDocuments(options));
    EXPECT_TRUE(FileNames(m_Out).empty());
    // The user password opens the PDF, and its two pages become report-1.txt and report-2.txt.
    options.password = "user";
    EXPECT_TRUE(ConvertPDFToTextDocuments(options));
    EXPECT_EQ(FileNames(m_Out), (std::vector<std::string>{"report-1.txt", "report-2.txt"}));

    const fs::path damaged = m_Folder.Path() / "damaged.pdf";
    // A PDF header with no objects behind it; like a missing file, it must throw XException with
    // kPDFTextSourceUnreadable, and returning without a throw is reported as a failure.
    WriteFileBytes(damaged, "%PDF-1.4\nnot really\n");
    for (const fs::path &source : {damaged, m_Folder.Path() / "missing.pdf"}) {
        try {
            ConvertPDFToTextDocuments(Options(source));
            ADD_FAILURE() << "no throw for " << source;
        } catch (const XException &e) {
            EXPECT_EQ(e.code, kPDFTextSourceUnreadable);
        }
    }
}

TEST_F(PDFToTextDocumentsTest, CancellingInOneFileModeKeepsThePagesGathered) {
    const fs::path pdf = m_Folder.Path() / "four.pdf";
    MakeTextPDF(pdf, NumberedPages(4));
    // Cancels after page 2 is reported: pages 1 and 2 are gathered, page 3 is never read, and the
    // call still returns true and writes the joined text.
    Cancelling target(2);
    PDFToTextConversionOptions options = Options(pdf);
    options.onePerPage = 0;
    options.progressCallback = {&target, &Cancelling::Report};
    EXPECT_TRUE(ConvertPDFToTextDocuments(options));
    EXPECT_EQ(target.m_Reported, (std::vector<int64_t>{1, 2}));
    const std::string text = ReadFileBytes(m_Out / "report.txt");
    EXPECT_NE(text.find("Page number 2"), std::string::npos);
    EXPECT_EQ(text.find("Page number 3"), std::string::npos);
}

// Empty text, and text made only of white space, U+FFFC and U+2028, counts as no text. Nineteen
// spaces still count as none, but 25 spaces count as text, and U+200B is not white space.
TEST(PageTextHasText, WhiteSpaceAndObjectReplacementAloneAreNoText) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", false},
        {" \t\r\n\n\xEF\xBF\xBC \xE2\x80\xA8", false}, // spaces, line ends, U+FFFC, U+2028
        {std::string(19, ' '), false},
        {std::string(25, ' '), true}, // long enough to count
        {"  x  ", true},
        {"\xEF\xBF\xBC\xE2\x80\x8B", true}, // U+200B is not white space
    };
    for (const Case &c : cases)
        EXPECT_EQ(PageTextHasText(c.text), c.expected) << '"' << c.text << '"';
}
