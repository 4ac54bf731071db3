// Text documents to PDF: paper, margins and orientation, pages in order, empty pages, fonts, office
// formats through LibreOffice, progress, cancellation and failures; checked with qpdf and poppler's tools.
#include "TextToPDF.h"

#include "FakeProgram.h"
#include "FileBytes.h"
#include "FolderCreations.h"
#include "PDFTools.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "StatusRecorder.h"
#include "process/OfficeConversion.h"

#include <QFont>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records the status codes; cancels once `cancelAt` of them were sent (never when 0).
TextToPDFConversionOptions LetterOptions(const std::vector<fs::path> &files, const fs::path &destination,
                                         bool single) {
    // Builds options for a Letter page of 612 x 792 points with 72-point margins all round, which
    // leaves a 468 x 648 text area. With `single` true the destination is one joined PDF;
    // otherwise it is a folder that gets one PDF per source, named after the source's stem.
    TextToPDFConversionOptions options;
    for (const fs::path &file : files)
        options.sourceURLs.push_back({file});
    options.destinationURL = destination;
    options.saveAsSinglePDF = single;
    options.customPageWidth = 612;
    options.customPageHeight = 792;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 72;
    return options;
}

// Takes the number after "Pages:" in pdfinfo's report, and stoi skips the padding spaces, so
// "Pages:          3" gives 3. A report without the field gives -1.
int PageCount(const fs::path &pdf) {
    const std::string info = RunTool("pdfinfo", pdf.string()).output;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Returns the first "Page size:" entry of pdfinfo cut to its numbers, for example "612 x 792" from
// "Page size: 612 x 792 pts (letter)". It returns an empty string when the entry is missing, and
// no expectation in this file accepts that.
std::string PageSize(const fs::path &pdf) {
    const std::string info = RunTool("pdfinfo", pdf.string()).output;
    std::smatch match;
    return std::regex_search(info, match, std::regex("Page size: +([0-9.]+ x [0-9.]+) pts")) ? match[1].str()
                                                                                             : std::string();
}

// The standard output of `tool` run on the file.
std::string ToolOutput(const std::string &tool, const fs::path &pdf) {
    // The path goes in single quotes for the shell, and "-" sends the tool's result to standard
    // output. Standard error is dropped so that warnings never mix into the parsed text.
    return RunCommandWithStatus(tool + " '" + pdf.string() + "' - 2>/dev/null").output;
}

// UTF-8 output lets the Greek, Cyrillic, Hebrew and German searches match the source literals byte
// for byte.
std::string PDFText(const fs::path &pdf) {
    return ToolOutput("pdftotext -enc UTF-8", pdf);
}

// Points measured from the page's top-left corner, as pdftotext -bbox gives them, so yMin is a
// word's top. On a Letter page the bottom margin starts at 792 - 72 = 720.
struct WordBox {
    double xMin, yMin, xMax, yMax;
};

// Every word's box on every page, from pdftotext -bbox.
std::vector<WordBox> WordBoxes(const fs::path &pdf) {
    // Only elements carrying all four coordinates in this order match. Each match yields one box,
    // with the pages following one another in the list.
    const std::string html = ToolOutput("pdftotext -bbox", pdf);
    std::vector<WordBox> boxes;
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return boxes;
}

std::string Fonts(const fs::path &pdf) {
    return RunTool("pdffonts", pdf.string()).output;
}

// Sixty words, "word0 " to "word59 ", make 60 + 50 x 7 = 410 characters with no line break. That
// is far too long for one line of either text area, so the paragraph must wrap.
std::string LongParagraph() {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "word" + std::to_string(i) + " ";
    return text;
}

// Text with `lines` numbered lines.
std::string NumberedLines(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "Line " + std::to_string(i) + "\n";
    return text;
}

} // namespace

TEST(TextToPDF, PlainUTF8TextIsPrintedOnThePaperInsideTheMargins) {
    ScratchFolder folder;
    WriteFileBytes(folder / "notes.txt", "Καλημέρα κόσμε\nПривет, мир\nשלום עולם\n" + LongParagraph());
    fs::create_directory(folder / "out");
    // 0 keeps the Letter page upright; 1 turns it so the page is 792 wide and 612 high, as the
    // size check expects.
    for (const uint64_t orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        TextToPDFConversionOptions options = LetterOptions({folder / "notes.txt"}, folder / "out", false);
        options.orientation = orientation;
        ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
        // Both orientations write into the same folder. When the second run starts, "notes.pdf"
        // already exists, so its output becomes "notes 1.pdf".
        const fs::path pdf = folder / "out" / (orientation ? "notes 1.pdf" : "notes.pdf");
        EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
        EXPECT_EQ(PageCount(pdf), 1);
        EXPECT_EQ(PageSize(pdf), orientation ? "792 x 612" : "612 x 792");
        const std::string text = PDFText(pdf);
        // Line order survives: the Greek line comes before the Cyrillic one, and the paragraph's
        // first word comes before its last.
        EXPECT_LT(text.find("Καλημέρα κόσμε"), text.find("Привет, мир")) << text;
        EXPECT_NE(text.find("שלום עולם"), std::string::npos) << text;
        EXPECT_LT(text.find("word0 "), text.find("word59")) << text;
        // The paragraph wraps at the text area's width: 468 points upright, 648 across.
        double right = 0;
        for (const WordBox &box : WordBoxes(pdf)) {
            // Checking against 71.5 rather than 72 gives half a point of slack on the reported
            // boxes.
            EXPECT_GE(box.xMin, 71.5);
            EXPECT_GE(box.yMin, 71.5);
            right = std::max(right, box.xMax);
        }
        // The widest line must end by the right margin, 72 + 468 = 540 upright or 72 + 648 = 720
        // across, with half a point of slack. The lower bound shows that wrapped lines reach close
        // to that edge rather than breaking early.
        EXPECT_LE(right, orientation ? 720.5 : 540.5);
        EXPECT_GT(right, orientation ? 640 : 480);
    }
}

TEST(TextToPDF, LongTextBreaksIntoPagesAtTheTextAreaHeight) {
    ScratchFolder folder;
    WriteFileBytes(folder / "long.txt", NumberedLines(150));
    TextToPDFConversionOptions options = LetterOptions({folder / "long.txt"}, folder / "long.pdf", true);
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("long.pdf")));
    // Requires three or more pages without fixing the exact count, which depends on the default
    // font's line height.
    EXPECT_GE(PageCount(folder / "long.pdf"), 3);
    const std::string text = PDFText(folder / "long.pdf");
    size_t at = 0;
    // Each search starts where the previous line was found, so finding all 150 proves they appear
    // in ascending order across the page breaks.
    for (int i = 1; i <= 150; ++i) {
        const size_t next = text.find("Line " + std::to_string(i) + "\n", at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
    }
    // On every page the words stay between the top margin and 792 - 72 = 720 points, so page
    // breaks honour the bottom margin.
    for (const WordBox &box : WordBoxes(folder / "long.pdf")) {
        EXPECT_GE(box.yMin, 71.5);
        EXPECT_LE(box.yMax, 720.5);
    }
}

TEST(TextToPDF, SingleModeJoinsTheDocumentsInOrderAndReportsProgress) {
    ScratchFolder folder;
    WriteFileBytes(folder / "one.txt", NumberedLines(70));
    WriteFileBytes(folder / "two.md", "# Second\n\nSome *Markdown* text.\n");
    WriteFileBytes(folder / "three.html",
                   "<html><body><h1>Third</h1><p>An <b>HTML</b> page.</p></body></html>");
    StatusRecorder log;
    TextToPDFConversionOptions options = LetterOptions(
        {folder / "one.txt", folder / "two.md", folder / "three.html"}, folder / "all.pdf", true);
    options.progressCallback = {&log, &StatusRecorder::Record};
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
    // The log holds one status per document, then two further codes. The office test, in separate
    // mode, logs only 3, 3, 3 for three documents.
    EXPECT_EQ(log.statuses, (std::vector<int64_t>{3, 3, 3, 6, 7}));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("all.pdf")));
    EXPECT_EQ(PageCount(folder / "all.pdf"), 4);
    const std::string text = PDFText(folder / "all.pdf");
    EXPECT_LT(text.find("Line 70"), text.find("Second")) << text;
    // Markdown emphasis and HTML bold print as styled text, so the words come out without the * or
    // <b> markup.
    EXPECT_LT(text.find("Some Markdown text."), text.find("Third")) << text;
    EXPECT_NE(text.find("An HTML page."), std::string::npos) << text;
    // Only all.pdf is added beside the sources; no intermediate files remain in the folder.
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{"all.pdf", "one.txt", "three.html", "two.md"}));
}

TEST(TextToPDF, AnEmptyLastPageGoesInSeparateModeAndStaysInSingleMode) {
    ScratchFolder folder;
    // The file holds 20 numbered lines, 80 empty ones and a line of spaces, 101 lines in all. The
    // single-mode count of two pages shows that the text runs onto a page with nothing visible on
    // it.
    WriteFileBytes(folder / "tail.txt", NumberedLines(20) + std::string(80, '\n') + "   \n");
    fs::create_directory(folder / "out");
    TextToPDFConversionOptions separate = LetterOptions({folder / "tail.txt"}, folder / "out", false);
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&separate));
    TextToPDFConversionOptions single = LetterOptions({folder / "tail.txt"}, folder / "single.pdf", true);
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&single));
    EXPECT_EQ(PageCount(folder / "out" / "tail.pdf"), 1);
    EXPECT_EQ(PageCount(folder / "single.pdf"), 2);
}

TEST(TextToPDF, TextAttributesSetThePlainTextFontAndRichTextOnlyWhenAsked) {
    ScratchFolder folder;
    WriteFileBytes(folder / "plain.txt", "Plain words\n");
    WriteFileBytes(folder / "rich.html",
                   "<html><body><p style=\"font-family:'DejaVu Sans Mono'\">Rich words</p></body></html>");
    fs::create_directory(folder / "out");
    QTextCharFormat serif;
    serif.setFont(QFont("DejaVu Serif", 12));
    for (const int8_t apply : {0, 1}) {
        SCOPED_TRACE(apply);
        TextToPDFConversionOptions options =
            LetterOptions({folder / "plain.txt", folder / "rich.html"}, folder / "out", false);
        // The serif face is the plain text's font in both runs; only the rich document depends on
        // the flag.
        options.textAttributes = serif;
        options.applyTextAttributesToRichText = apply;
        ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
        // The second run writes into the same folder, so its files get " 1" before the extension.
        const std::string suffix = apply ? " 1.pdf" : ".pdf";
        EXPECT_NE(Fonts(folder / "out" / ("plain" + suffix)).find("DejaVuSerif"), std::string::npos);
        const std::string rich = Fonts(folder / "out" / ("rich" + suffix));
        // With the flag, the rich document's own monospace face is replaced by the serif one.
        // Without it, the monospace face stays and the serif face is absent.
        EXPECT_EQ(rich.find("DejaVuSansMono") == std::string::npos, apply == 1) << rich;
        EXPECT_EQ(rich.find("DejaVuSerif") != std::string::npos, apply == 1) << rich;
    }
    // 12-point lines of the serif face: each word box about 12 points high.
    for (const WordBox &box : WordBoxes(folder / "out" / "plain.pdf"))
        EXPECT_NEAR(box.yMax - box.yMin, 14, 3);
}

TEST(TextToPDF, OfficeDocumentsMadeByLibreOfficeArePrintedWithTheirText) {
    ScratchFolder folder;
    WriteFileBytes(folder / "source.html",
                   "<html><body><h1>Quarterly report</h1><p>Zusammenfassung: Umsätze stiegen.</p>"
                   "<p>Второй абзац.</p></body></html>");
    // LibreOffice itself makes the inputs. It converts HTML to RTF, then that RTF to DOCX, and
    // each result is copied out of the conversion's output location under the shared stem
    // "report".
    OfficeConversion rtf;
    ASSERT_EQ(rtf.Convert(folder / "source.html", "rtf", "Rich Text Format"), OfficeStatus::Converted);
    fs::copy_file(rtf.OutputPath(), folder / "report.rtf");
    OfficeConversion docx;
    ASSERT_EQ(docx.Convert(folder / "report.rtf", "docx", "MS Word 2007 XML"), OfficeStatus::Converted);
    fs::copy_file(docx.OutputPath(), folder / "report.docx");
    WriteFileBytes(folder / "report.txt", "Plain first\n");
    fs::create_directory(folder / "out");

    StatusRecorder log;
    TextToPDFConversionOptions options = LetterOptions(
        {folder / "report.txt", folder / "report.rtf", folder / "report.docx"}, folder / "out", false);
    options.progressCallback = {&log, &StatusRecorder::Record};
    // LibreOffice's first start on a loaded machine may take longer than a document's usual limit.
    options.loadTimeout = std::chrono::minutes(10);
    // Starts watching the output folder before the conversion runs.
    FolderCreations created(folder / "out");
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    // Each document logs one status, the same as a plain text entry, even for the entries that go
    // through LibreOffice.
    EXPECT_EQ(log.statuses, (std::vector<int64_t>{3, 3, 3}));
    // All three sources share the stem "report", so the first keeps report.pdf and the next two
    // are numbered 1 and 2. The loop below checks 1 and 2 as the office documents.
    EXPECT_EQ(FileNames(folder / "out"),
              (std::vector<std::string>{"report 1.pdf", "report 2.pdf", "report.pdf"}));
    for (const char *name : {"report 1.pdf", "report 2.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QpdfCheckIsClean((folder / "out" / name).string()));
        EXPECT_EQ(PageSize(folder / "out" / name), "612 x 792");
        const std::string text = PDFText(folder / "out" / name);
        EXPECT_LT(text.find("Quarterly report"), text.find("Umsätze stiegen.")) << text;
        EXPECT_LT(text.find("Umsätze stiegen."), text.find("Второй абзац.")) << text;
    }
}

TEST(TextToPDF, AFailingOrMissingLibreOfficeFailsTheEntryAndTheListGoesOn) {
    ScratchFolder folder;
    fs::create_directory(folder / "bin");
    WriteFileBytes(folder / "a.rtf", "{\\rtf1 Hello}");
    WriteFileBytes(folder / "b.txt", "Plain\n");
    fs::create_directory(folder / "out");
    FolderCreations created(folder / "out");
    // Three kinds of broken LibreOffice are tried. First there is none on the PATH at all, since
    // the bin folder is still empty on that pass. Then one kills itself with SIGSEGV, and the last
    // exits 0 without writing anything.
    for (const char *program : {"", "kill -SEGV $$", "exit 0"}) {
        SCOPED_TRACE(program);
        if (*program)
            WriteFakeProgram(folder / "bin" / "soffice", program);
        // PATH holds only the bin folder, so no other soffice can be found.
        const ScopedEnvironment path("PATH", folder.File("bin").c_str());
        TextToPDFConversionOptions options = LetterOptions({folder / "a.rtf"}, folder / "out", false);
        // With the RTF as the only entry the whole call fails. Adding a plain text file makes the
        // call succeed, so one failed entry does not stop the rest.
        EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
        options.sourceURLs.push_back({folder / "b.txt"});
        EXPECT_TRUE(ConvertTextDocumentsToPDF(&options));
    }
    // Each of the three passes printed only b, numbered as earlier copies pile up; no PDF of a.rtf
    // ever appears.
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"b 1.pdf", "b 2.pdf", "b.pdf"}));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
}

TEST(TextToPDF, CancellingStopsTheListAndAHungLibreOffice) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a.txt", "First\n");
    WriteFileBytes(folder / "b.txt", "Second\n");
    WriteFileBytes(folder / "c.rtf", "{\\rtf1 Third}");
    fs::create_directory(folder / "out");
    // A placeholder sits at the single-mode destination, to show that a cancelled run leaves it as
    // it was.
    WriteFileBytes(folder / "all.pdf", "kept");
    {
        // The cancel comes after the first status and before anything is written, so the existing
        // all.pdf keeps its four bytes.
        StatusRecorder log(1);
        TextToPDFConversionOptions options =
            LetterOptions({folder / "a.txt", folder / "b.txt"}, folder / "all.pdf", true);
        options.progressCallback = {&log, &StatusRecorder::Record};
        EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
        EXPECT_EQ(log.statuses, (std::vector<int64_t>{3}));
        EXPECT_EQ(ReadFileBytes(folder / "all.pdf"), "kept");
    }
    {
        // Cancelled as the second entry starts: the first was written, the second stops at once.
        StatusRecorder log(2);
        TextToPDFConversionOptions options =
            LetterOptions({folder / "a.txt", folder / "b.txt"}, folder / "out", false);
        options.progressCallback = {&log, &StatusRecorder::Record};
        EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
        EXPECT_EQ(log.statuses, (std::vector<int64_t>{3, 3}));
        EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"a.pdf"}));
    }
    {
        fs::create_directory(folder / "bin");
        // This soffice would sleep for a minute. The cancel after the first status must end the
        // wait so the call returns within 20 seconds, and nothing new is written.
        WriteFakeProgram(folder / "bin" / "soffice", "sleep 60");
        const ScopedEnvironment path("PATH", folder.File("bin").c_str());
        StatusRecorder log(1);
        TextToPDFConversionOptions options = LetterOptions({folder / "c.rtf"}, folder / "out", false);
        options.progressCallback = {&log, &StatusRecorder::Record};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"a.pdf"}));
    }
}

TEST(TextToPDF, UnreadableInputsAndNoRoomForTextWriteNothing) {
    ScratchFolder folder;
    WriteFileBytes(folder / "all.pdf", "kept");
    WriteFileBytes(folder / "a.txt", "Text\n");
    TextToPDFConversionOptions options = LetterOptions({folder / "missing.txt"}, folder / "all.pdf", true);
    // A missing source in single mode fails the whole call.
    EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
    options = LetterOptions({folder / "a.txt"}, folder / "all.pdf", true);
    // 400 + 400 points of side margin exceed the 612-point page width and leave no text area. The
    // call fails, and all.pdf still holds its placeholder.
    options.leftMargin = options.rightMargin = 400;
    EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
    EXPECT_EQ(ReadFileBytes(folder / "all.pdf"), "kept");
    // A null options pointer gives false.
    EXPECT_FALSE(ConvertTextDocumentsToPDF(nullptr));
    fs::create_directory(folder / "out");
    options = LetterOptions({folder / "missing.txt"}, folder / "out", false);
    EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
    // In separate mode a missing source leaves the output folder empty.
    EXPECT_TRUE(FileNames(folder / "out").empty());
    options.sourceURLs.clear();
    // An empty source list has nothing to fail on and returns true.
    EXPECT_TRUE(ConvertTextDocumentsToPDF(&options));
}

TEST(TextToPDF, HostileDocumentsFailOrPrintWithoutReadingDevicesAndNeverHang) {
    ScratchFolder folder;
    fs::create_directory(folder / "out");
    // Wraps "Deep text" in `levels` nested `tag` elements, with matching counts of opening and
    // closing tags.
    const auto nested = [](int levels, const std::string &tag) {
        std::string html = "<html><body>";
        for (int i = 0; i < levels; ++i)
            html += "<" + tag + ">";
        html += "Deep text";
        for (int i = 0; i < levels; ++i)
            html += "</" + tag + ">";
        return html + "</body></html>";
    };
    // 100,000 levels must fail without producing a PDF, while 300 levels must print the text.
    WriteFileBytes(folder / "nested.html", std::string_view(nested(100000, "div")));
    WriteFileBytes(folder / "shallow.html", std::string_view(nested(300, "div")));
    std::string paragraphs = "<html><body>";
    // The document has 2000 paragraphs, each holding an unclosed list item, then a script whose
    // "<" is not a tag. The last paragraph, "Paragraph 1999", must still print.
    for (int i = 0; i < 2000; ++i)
        paragraphs += "<p>Paragraph " + std::to_string(i) + "<li>item";
    WriteFileBytes(folder / "unclosed.html", std::string_view(paragraphs + "<script>if (a<b) x();</script>"));
    // A FIFO with no writer blocks any open for reading, so loading it as the image pipe.png would
    // stall the conversion.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    // The page's images come from an endless random device, the FIFO and an endless zero device;
    // its text must still print.
    WriteFileBytes(folder / "devices.html",
                   std::string_view("<html><body><p>Device text</p><img src='/dev/urandom'>"
                                    "<img src='pipe.png'><img src='file:///dev/zero'></body></html>"));
    // pipe.txt is itself a FIFO given as the document, and folder.html is a directory; both must
    // fail.
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.html");
    struct Case {
        const char *name;
        const char *text; // expected in the PDF; null: the document fails
    };
    const Case cases[] = {
        {"nested.html", nullptr},        {"shallow.html", "Deep text"}, {"unclosed.html", "Paragraph 1999"},
        {"devices.html", "Device text"}, {"pipe.txt", nullptr},         {"folder.html", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextToPDFConversionOptions options = LetterOptions({folder / c.name}, folder / "out", false);
        EXPECT_EQ(ConvertTextDocumentsToPDF(&options), c.text != nullptr);
        // The expected name only swaps the extension, so pipe.txt maps to pipe.pdf and folder.html
        // to folder.pdf.
        const fs::path pdf = (folder / "out" / c.name).replace_extension(".pdf");
        if (c.text)
            EXPECT_NE(PDFText(pdf).find(c.text), std::string::npos);
        else
            EXPECT_FALSE(fs::exists(pdf));
    }
}

TEST(TextToPDF, ADocumentPastItsLoadTimeoutFails) {
    ScratchFolder folder;
    WriteFileBytes(folder / "long.txt", NumberedLines(3000));
    TextToPDFConversionOptions options = LetterOptions({folder / "long.txt"}, folder / "all.pdf", true);
    // A zero timeout is too short for the 3000-line document, so the call fails and writes
    // nothing. Ten minutes lets the same options succeed with more than 40 pages.
    options.loadTimeout = std::chrono::milliseconds(0);
    EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
    EXPECT_FALSE(fs::exists(folder / "all.pdf"));
    options.loadTimeout = std::chrono::minutes(10);
    EXPECT_TRUE(ConvertTextDocumentsToPDF(&options));
    EXPECT_GT(PageCount(folder / "all.pdf"), 40);
}

TEST(TextToPDF, TheCancelIsAskedWhileOneDocumentIsLaidOutAndPrinted) {
    ScratchFolder folder;
    WriteFileBytes(folder / "long.txt", NumberedLines(3000));
    // Counts the looks; cancels at the `cancelAt`-th.
    struct CancelAt : ProgressTarget {
        int looks = 0;
        // 2^30 cannot be reached in one run, so a fresh CancelAt never cancels and only counts.
        int cancelAt = 1 << 30;
        bool IsConversionCancelled() override { return ++looks >= cancelAt; }
    };
    CancelAt watching;
    TextToPDFConversionOptions options = LetterOptions({folder / "long.txt"}, folder / "all.pdf", true);
    // The target is passed with no recording method, so this run exercises only its cancel query.
    options.progressCallback = {&watching, nullptr};
    int failures = 0;
    // Counts failure reports; the count must stay zero through both runs.
    options.failureHandler = [&](const fs::path &, TextDocumentFailure) { ++failures; };
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
    // At least once before each page.
    const int pages = PageCount(folder / "all.pdf");
    EXPECT_GT(pages, 40);
    EXPECT_GT(watching.looks, pages);
    fs::remove(folder / "all.pdf");
    CancelAt cancelling;
    // Cancelling at half the queries of the full run lands inside the single document's work. The
    // call must fail and leave no partial file.
    cancelling.cancelAt = watching.looks / 2;
    options.progressCallback = {&cancelling, nullptr};
    EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
    EXPECT_FALSE(fs::exists(folder / "all.pdf"));
    // A cancel is no failure of the document.
    EXPECT_EQ(failures, 0);
}

TEST(TextToPDF, TextTallerThanTheLayoutCanPlaceIsPrintedInPartsWithoutASeam) {
    // The layout holds 2^31 / 64 units of 1/1200 inch (about 28,000 inches); lines 100 points high on pages
    // 200 inches high pass that in 160 pages. Newer Qt releases stop laying out sooner (near 2^23 units).
    ScratchFolder folder;
    constexpr int kLines = 20000;
    WriteFileBytes(folder / "tall.txt", NumberedLines(kLines));
    TextToPDFConversionOptions options = LetterOptions({folder / "tall.txt"}, folder / "tall.pdf", true);
    // 1224 x 14400 points is 17 x 200 inches. With 72-point margins a page has 14400 - 144 = 14256
    // points of text height, enough for at most about 142 lines of 100-point type.
    options.customPageWidth = 1224;
    options.customPageHeight = 14400;
    QFont font("DejaVu Sans");
    font.setPointSizeF(100);
    options.textAttributes.setFont(font);
    ASSERT_TRUE(ConvertTextDocumentsToPDF(&options));
    const std::string text = PDFText(folder / "tall.pdf");
    // Every line once, in order, and every page but the last as full as the first.
    std::vector<size_t> linesPerPage{0};
    int expected = 1;
    size_t start = 0;
    while (start < text.size()) {
        // Text is split on both newline and form feed. Empty pieces, such as the one between a
        // line's newline and the page's form feed, are skipped.
        const size_t end = text.find_first_of("\n\f", start);
        const std::string line = text.substr(start, end - start);
        if (!line.empty()) {
            // Lines must come in order with no gap or repeat; a missing, doubled or reordered line
            // fails and reports its page.
            ASSERT_EQ(line, "Line " + std::to_string(expected)) << "page " << linesPerPage.size();
            ++expected;
            ++linesPerPage.back();
        }
        if (end == std::string::npos)
            break;
        if (text[end] == '\f')
            linesPerPage.push_back(0);
        start = end + 1;
    }
    EXPECT_EQ(expected, kLines + 1);
    ASSERT_GT(linesPerPage.size(), 160u);
    // Compares every page from the second to the last but one with the first. It skips the last
    // real page, which may be short, and the empty entry after it; for example, 165 entries check
    // indices 1 to 162.
    for (size_t page = 1; page + 2 < linesPerPage.size(); ++page)
        ASSERT_EQ(linesPerPage[page], linesPerPage[0]) << "page " << page + 1;
    // The extra entry is the one opened by the final form feed.
    EXPECT_EQ(PageCount(folder / "tall.pdf") + 1, static_cast<int>(linesPerPage.size()));
}

TEST(TextToPDF, AParagraphTooTallToLayOutFailsWithItsCause) {
    ScratchFolder folder;
    std::string paragraph;
    for (int word = 0; word < 12000; ++word)
        paragraph += "ab ";
    WriteFileBytes(folder / "tall.txt", paragraph);
    TextToPDFConversionOptions options = LetterOptions({folder / "tall.txt"}, folder / "tall.pdf", true);
    // A word a line, each line 200 points high: past the layout's range in one paragraph.
    QFont font("DejaVu Sans");
    // 12,000 lines of at least 200 points add up to more than 2,400,000 points in one paragraph.
    font.setPointSizeF(200);
    options.textAttributes.setFont(font);
    std::vector<TextDocumentFailure> failures;
    // The handler must be called with this document's path and exactly one cause, TooLong, and no
    // file may be left behind.
    options.failureHandler = [&](const fs::path &document, TextDocumentFailure failure) {
        EXPECT_EQ(document, folder / "tall.txt");
        failures.push_back(failure);
    };
    EXPECT_FALSE(ConvertTextDocumentsToPDF(&options));
    EXPECT_EQ(failures, (std::vector<TextDocumentFailure>{TextDocumentFailure::TooLong}));
    EXPECT_FALSE(fs::exists(folder / "tall.pdf"));
}
