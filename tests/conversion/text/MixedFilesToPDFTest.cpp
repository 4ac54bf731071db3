// Mixed files to PDF: images, text documents, PDF files (with outlines, passwords and rotation) and web
// pages in separate and single mode, checked with qpdf, pdfinfo and pdftotext; progress and cancellation.
#include "MixedFilesToPDF.h"

#include "FileBytes.h"
#include "FolderCreations.h"
#include "OffMainThread.h"
#include "PDFTools.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "StatusRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

// One page per text, with an outline entry "Chapter N" for each page when asked.
fs::path MakePDF(const fs::path &path, const std::vector<std::string> &texts, bool outline = false) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 300, 400);
    cairo_t *cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    for (size_t i = 0; i < texts.size(); ++i) {
        cairo_move_to(cr, 20, 50);
        cairo_show_text(cr, texts[i].c_str());
        if (outline) {
            const std::string link = "page=" + std::to_string(i + 1);
            cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT,
                                          ("Chapter " + std::to_string(i + 1)).c_str(), link.c_str(),
                                          CAIRO_PDF_OUTLINE_FLAG_OPEN);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}

fs::path MakePicture(const fs::path &path) {
    RunCommand("convert -size 120x80 xc:green -units PixelsPerInch -density 72 " + Quoted(path));
    return path;
}

fs::path MakeWebPage(const fs::path &path, const std::string &heading) {
    WriteFileBytes(path,
                   std::string_view("<!DOCTYPE html><html><body><h1>" + heading + "</h1></body></html>"));
    return path;
}

fs::path MakeText(const fs::path &path, const std::string &text) {
    WriteFileBytes(path, std::string_view(text));
    return path;
}

std::string PdfInfoField(const fs::path &pdf, const std::string &field, const std::string &extra = "") {
    return RunCommand("pdfinfo " + extra + " " + Quoted(pdf) + " 2>/dev/null | sed -n 's/^" + field +
                      ": *//p'");
}

std::string Text(const fs::path &pdf) {
    return RunCommand("pdftotext " + Quoted(pdf) + " - 2>&1");
}

MixedFilesToPDFConversionOptions Options(const std::vector<MixedFileSource> &sources,
                                         const fs::path &destination, bool single) {
    MixedFilesToPDFConversionOptions options;
    options.sourceURLs = sources;
    options.destinationURL = destination;
    options.saveAsSinglePDF = single;
    options.customPageWidth = 612;
    options.customPageHeight = 792;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 36;
    options.imageFormat = 7;
    options.imageQuality = 0.9;
    return options;
}

bool Convert(const MixedFilesToPDFConversionOptions &options) {
    return RunOffMainThread([&] { return ConvertMixedFilesToPDF(&options); });
}

class MixedFilesToPDFTest : public ::testing::Test {
protected:
    void SetUp() override { AllowWebEngineWithoutSandbox(); }
};

} // namespace

TEST_F(MixedFilesToPDFTest, SingleModeGivesOneOutlineEntryPerFileInOrder) {
    ScratchFolder folder;
    const std::vector<MixedFileSource> sources = {
        {kMixedFileImage, MakePicture(folder / "photo.png"), std::nullopt, ""},
        {kMixedFileTextDocument, MakeText(folder / "notes.txt", "Plain notes here\n"), std::nullopt, ""},
        {kMixedFilePDF, MakePDF(folder / "report.pdf", {"Report one", "Report two"}, true), std::nullopt, ""},
        {kMixedFileWebPage, MakeWebPage(folder / "site.html", "Web heading"), std::nullopt, ""},
    };
    StatusRecorder recorder;
    MixedFilesToPDFConversionOptions options = Options(sources, folder / "all.pdf", true);
    options.addOutlineEntries = 1;
    options.progressCallback = {&recorder, StatusRecorder::Record};
    ASSERT_TRUE(Convert(options));
    const fs::path pdf = folder / "all.pdf";
    EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
    EXPECT_EQ(PdfInfoField(pdf, "Pages"), "5\n");
    EXPECT_EQ(recorder.statuses, (std::vector<int64_t>{3, 3, 3, 3, 6, 7}));
    const std::string text = Text(pdf);
    const size_t notes = text.find("Plain notes here");
    const size_t two = text.find("Report two");
    const size_t web = text.find("Web heading");
    ASSERT_NE(notes, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(web, std::string::npos);
    EXPECT_LT(notes, two);
    EXPECT_LT(two, web);

    const QpdfView view(pdf.string());
    const nlohmann::json &outlines = view.Outlines();
    ASSERT_EQ(outlines.size(), 4u);
    const char *titles[] = {"photo", "notes", "report", "site"};
    const int pages[] = {1, 2, 3, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outlines[i].at("title"), titles[i]);
        EXPECT_EQ(outlines[i].at("destpageposfrom1"), pages[i]);
    }
    const nlohmann::json &kids = outlines[2].at("kids");
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].at("title"), "Chapter 1");
    EXPECT_EQ(kids[0].at("destpageposfrom1"), 3);
    EXPECT_EQ(kids[1].at("title"), "Chapter 2");
    EXPECT_EQ(kids[1].at("destpageposfrom1"), 4);
}

TEST_F(MixedFilesToPDFTest, SeparateModeWritesOnePDFPerFile) {
    ScratchFolder folder;
    fs::create_directory(folder / "out");
    const std::vector<MixedFileSource> sources = {
        {kMixedFileImage, MakePicture(folder / "photo.png"), 90, ""},
        {kMixedFileTextDocument, MakeText(folder / "notes.txt", "Separate notes\n"), std::nullopt, ""},
        {kMixedFileWebPage, MakeWebPage(folder / "site.html", "Separate web"), std::nullopt, ""},
        {0, folder / "photo.png", std::nullopt, ""},
        {5, folder / "photo.png", std::nullopt, ""},
    };
    StatusRecorder recorder;
    MixedFilesToPDFConversionOptions options = Options(sources, folder / "out", false);
    options.progressCallback = {&recorder, StatusRecorder::Record};
    options.orientation = 1;
    FolderCreations created(folder / "out");
    Convert(options);
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"notes.pdf", "photo.pdf", "site.pdf"}));
    EXPECT_EQ(recorder.statuses, (std::vector<int64_t>{3, 3, 3, 3, 3}));
    // The image turned by 90 degrees: 120 x 80 points stand upright.
    double width = 0;
    double height = 0;
    ASSERT_EQ(std::sscanf(PdfInfoField(folder / "out" / "photo.pdf", "Page size").c_str(), "%lf x %lf",
                          &width, &height),
              2);
    EXPECT_EQ(std::lround(width), 80);
    EXPECT_EQ(std::lround(height), 120);
    EXPECT_EQ(PdfInfoField(folder / "out" / "site.pdf", "Page size"), "792 x 612 pts (letter)\n");
    EXPECT_NE(Text(folder / "out" / "notes.pdf").find("Separate notes"), std::string::npos);
    EXPECT_NE(Text(folder / "out" / "site.pdf").find("Separate web"), std::string::npos);
}

TEST_F(MixedFilesToPDFTest, EncryptedPDFIsUnlockedByItsPasswordOrCopiedUnchanged) {
    ScratchFolder folder;
    const fs::path plain = MakePDF(folder / "plain.pdf", {"Secret page"});
    const fs::path locked = folder / "locked.pdf";
    ASSERT_EQ(RunCommandWithStatus("qpdf --encrypt user owner 256 -- " + Quoted(plain) + " " + Quoted(locked))
                  .exitCode,
              0);
    fs::create_directory(folder / "out");

    MixedFilesToPDFConversionOptions options =
        Options({{kMixedFilePDF, locked, std::nullopt, "wrong"}}, folder / "out", false);
    FolderCreations created(folder / "out");
    EXPECT_TRUE(Convert(options));
    EXPECT_EQ(ReadFileBytes(folder / "out" / "locked.pdf"), ReadFileBytes(locked));

    options.sourceURLs[0].password = "user";
    EXPECT_TRUE(Convert(options));
    const fs::path unlocked = folder / "out" / "locked 1.pdf";
    EXPECT_EQ(PdfInfoField(unlocked, "Encrypted"), "no\n");
    EXPECT_NE(Text(unlocked).find("Secret page"), std::string::npos);
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});

    // In single mode a PDF that stays locked adds nothing.
    options = Options({{kMixedFilePDF, locked, std::nullopt, "wrong"}}, folder / "single.pdf", true);
    EXPECT_FALSE(Convert(options));
    EXPECT_FALSE(fs::exists(folder / "single.pdf"));
}

TEST_F(MixedFilesToPDFTest, PDFPageAnglesAddToTheirRotation) {
    struct Case {
        int64_t pageRotation;
        int64_t angle;
        int64_t expected;
    };
    const Case cases[] = {{270, 90, 0}, {0, -90, -90}, {90, 400, 90}, {180, 270, 90}};
    ScratchFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        const fs::path source = folder / "turned.pdf";
        const fs::path plain = MakePDF(folder / "plain.pdf", {"Turn me"});
        ASSERT_EQ(RunCommandWithStatus("qpdf --rotate=+" + std::to_string(c.pageRotation) + " " +
                                       Quoted(plain) + " " + Quoted(source))
                      .exitCode,
                  0);
        for (const bool single : {false, true}) {
            const fs::path out = folder / "out";
            fs::remove_all(out);
            fs::create_directory(out);
            MixedFilesToPDFConversionOptions options =
                Options({{kMixedFilePDF, source, c.angle, ""}}, single ? out / "all.pdf" : out, single);
            ASSERT_TRUE(Convert(options));
            const fs::path pdf = single ? out / "all.pdf" : out / "turned.pdf";
            const QpdfView view(pdf.string());
            const nlohmann::json &page = view.Page(0);
            EXPECT_EQ(page.contains("/Rotate") ? page.at("/Rotate").get<int64_t>() : 0, c.expected);
        }
    }
}

TEST_F(MixedFilesToPDFTest, BlankLastPageOfAPrintedWebPageIsLeftOutInSingleMode) {
    ScratchFolder folder;
    const fs::path page = folder / "break.html";
    WriteFileBytes(page,
                   std::string_view("<!DOCTYPE html><html><body><p>Only words</p>"
                                    "<div style='break-after: page'></div><p>&nbsp;</p></body></html>"));
    MixedFilesToPDFConversionOptions options =
        Options({{kMixedFileWebPage, page, std::nullopt, ""}}, folder / "out", false);
    fs::create_directory(folder / "out");
    ASSERT_TRUE(Convert(options));
    ASSERT_EQ(PdfInfoField(folder / "out" / "break.pdf", "Pages"), "2\n");
    options = Options({{kMixedFileWebPage, page, std::nullopt, ""}}, folder / "single.pdf", true);
    ASSERT_TRUE(Convert(options));
    EXPECT_EQ(PdfInfoField(folder / "single.pdf", "Pages"), "1\n");
}

TEST_F(MixedFilesToPDFTest, CancellingStopsBeforeTheCombinedFileIsWritten) {
    ScratchFolder folder;
    const fs::path picture = MakePicture(folder / "photo.png");
    StatusRecorder recorder(1);
    MixedFilesToPDFConversionOptions options =
        Options({{kMixedFileImage, picture, std::nullopt, ""}, {kMixedFileImage, picture, std::nullopt, ""}},
                folder / "all.pdf", true);
    options.progressCallback = {&recorder, StatusRecorder::Record};
    EXPECT_FALSE(Convert(options));
    EXPECT_EQ(recorder.statuses, std::vector<int64_t>{3});
    EXPECT_FALSE(fs::exists(folder / "all.pdf"));
    EXPECT_FALSE(ConvertMixedFilesToPDF(nullptr));
    options.sourceURLs.clear();
    EXPECT_FALSE(ConvertMixedFilesToPDF(&options));
}

TEST(MixedFilesToPDF, WebFilesAreKnownByTypeOrExtension) {
    const std::pair<const char *, bool> cases[] = {
        {"a.html", true}, {"a.HTM", true},  {"a.svg", true},  {"a.xhtml", true}, {"a.jsp", true},
        {"a.aspx", true}, {"a.txt", false}, {"a.pdf", false}, {"html", false},
    };
    for (const auto &[name, web] : cases)
        EXPECT_EQ(IsWebFile(name), web) << name;
}

TEST_F(MixedFilesToPDFTest, InputsThatAreNoRegularFilesFailAtOnceAndTheListGoesOn) {
    ScratchFolder folder;
    fs::create_directory(folder / "out");
    for (const char *name : {"pipe.pdf", "pipe.png", "pipe.txt", "pipe.html"})
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
    const std::vector<MixedFileSource> sources = {
        {kMixedFilePDF, folder / "pipe.pdf", std::nullopt, ""},
        {kMixedFileImage, folder / "pipe.png", std::nullopt, ""},
        {kMixedFileTextDocument, folder / "pipe.txt", std::nullopt, ""},
        {kMixedFileWebPage, folder / "pipe.html", std::nullopt, ""},
        {kMixedFileTextDocument, MakeText(folder / "notes.txt", "After the pipes\n"), std::nullopt, ""},
    };
    MixedFilesToPDFConversionOptions options = Options(sources, folder / "out", false);
    // Generous for a loaded machine; a read that blocks fails the entry instead of hanging the test.
    options.loadTimeout = std::chrono::seconds(40);
    EXPECT_TRUE(Convert(options));
    EXPECT_EQ(FileNames(folder / "out"), std::vector<std::string>{"notes.pdf"});
    options = Options(sources, folder / "all.pdf", true);
    options.loadTimeout = std::chrono::seconds(40);
    EXPECT_TRUE(Convert(options));
    EXPECT_EQ(PdfInfoField(folder / "all.pdf", "Pages"), "1\n");
}
