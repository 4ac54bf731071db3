// Web pages printed to PDF: a local page with an image and a style sheet on the given paper, failed loads,
// the separate and single batches with their progress codes, and the main-thread guard.
#include "HTMLToPDF.h"

#include "FileBytes.h"
#include "FolderCreations.h"
#include "OffMainThread.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "StatusRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

// A page with a heading coloured by an external style sheet and a blue picture below it.
fs::path MakePage(const ScratchFolder &folder, const std::string &name, const std::string &heading) {
    const fs::path picture = folder / "blue.png";
    if (!fs::exists(picture))
        RunCommand("convert -size 200x100 xc:blue " + Quoted(picture));
    WriteFileBytes(folder / "style.css",
                   std::string_view("h1 { color: rgb(255, 0, 0); font-size: 40px; }\n"));
    const std::string html = "<!DOCTYPE html><html><head><meta charset='utf-8'>"
                             "<link rel='stylesheet' href='style.css'></head><body><h1>" +
                             heading + "</h1><img src='blue.png' width='200' height='100'></body></html>";
    const fs::path page = folder / name;
    WriteFileBytes(page, std::string_view(html));
    return page;
}

std::string PdfInfoField(const fs::path &pdf, const std::string &field) {
    return RunCommand("pdfinfo " + Quoted(pdf) + " 2>/dev/null | sed -n 's/^" + field + ": *//p'");
}

class HTMLToPDFTest : public ::testing::Test {
protected:
    void SetUp() override { AllowWebEngineWithoutSandbox(); }
};

} // namespace

TEST_F(HTMLToPDFTest, LocalPageWithImageAndStyleSheetIsPrintedOnThePaper) {
    struct Case {
        uint64_t orientation;
        const char *size;
    };
    for (const Case c : {Case{0, "612 x 792 pts (letter)\n"}, Case{1, "792 x 612 pts (letter)\n"}}) {
        SCOPED_TRACE(c.orientation);
        ScratchFolder folder;
        const fs::path page = MakePage(folder, "page.html", "Hello from the web");
        const fs::path pdf = folder / "page.pdf";
        HTMLToPDF converter;
        PDFDocumentAttributes attributes;
        attributes.title = "Web page";
        converter.Init(c.orientation, attributes, 612, 792, 36, 36, 36, 36);
        converter.SetTempDestinationURL(pdf);
        ASSERT_TRUE(RunOffMainThread([&] { return converter.SaveAsPDF(page); }));
        EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
        EXPECT_EQ(PdfInfoField(pdf, "Page size"), c.size);
        EXPECT_EQ(PdfInfoField(pdf, "Title"), "Web page\n");
        EXPECT_NE(RunCommand("pdftotext " + Quoted(pdf) + " -").find("Hello from the web"),
                  std::string::npos);
        const Raster raster = Raster::Render(pdf.string());
        ASSERT_GT(raster.Width(), 0);
        // The style sheet's red heading and the picture's blue both reach the page.
        EXPECT_GT(raster.Count(0, 0, raster.Width(), raster.Height(), kRed, 40), 20);
        EXPECT_GT(raster.Count(0, 0, raster.Width(), raster.Height(), RGB{0, 0, 255}, 8), 5000);
    }
}

TEST_F(HTMLToPDFTest, MissingPageFailsWithoutBlockingOrWriting) {
    ScratchFolder folder;
    HTMLToPDF converter;
    converter.Init(0, {}, 612, 792, 36, 36, 36, 36);
    converter.SetTempDestinationURL(folder / "out.pdf");
    EXPECT_FALSE(RunOffMainThread([&] { return converter.SaveAsPDF(folder / "missing.html"); }));
    EXPECT_FALSE(fs::exists(folder / "out.pdf"));
    // On the main thread the wait could never end: refused at once.
    EXPECT_FALSE(converter.SaveAsPDF(MakePage(folder, "page.html", "x")));
}

TEST_F(HTMLToPDFTest, SeparateBatchNamesFilesAfterThePages) {
    ScratchFolder folder;
    fs::create_directories(folder / "out");
    ScratchFolder other;
    const fs::path first = MakePage(folder, "news.html", "First page");
    const fs::path second = MakePage(other, "news.html", "Second page");
    StatusRecorder recorder;
    HTMLToPDF converter;
    converter.Init(0, {}, 595, 842, 20, 20, 20, 20);
    converter.SetSourceURLs({first, second});
    converter.SetDestinationURL(folder / "out");
    converter.SetProgressCallbackInfo({&recorder, StatusRecorder::Record});
    FolderCreations created(folder / "out");
    ASSERT_TRUE(RunOffMainThread([&] { return converter.SaveAsPDF(); }));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"news 1.pdf", "news.pdf"}));
    EXPECT_EQ(recorder.statuses, (std::vector<int64_t>{3, 3}));
    EXPECT_NE(RunCommand("pdftotext " + Quoted(folder / "out" / "news 1.pdf") + " -").find("Second page"),
              std::string::npos);
}

TEST_F(HTMLToPDFTest, SingleBatchAppendsThePagesInOrder) {
    ScratchFolder folder;
    const fs::path first = MakePage(folder, "one.html", "Alpha heading");
    const fs::path second = MakePage(folder, "two.html", "Omega heading");
    StatusRecorder recorder;
    HTMLToPDF converter;
    converter.Init(0, {}, 612, 792, 36, 36, 36, 36);
    converter.SetSourceURLs({first, second});
    converter.SetDestinationURL(folder / "all.pdf");
    converter.SetProgressCallbackInfo({&recorder, StatusRecorder::Record});
    ASSERT_TRUE(RunOffMainThread([&] { return converter.SaveAsTextToSinglePDF(); }));
    EXPECT_TRUE(QpdfCheckIsClean((folder / "all.pdf").string()));
    EXPECT_EQ(PdfInfoField(folder / "all.pdf", "Pages"), "2\n");
    const std::string text = RunCommand("pdftotext " + Quoted(folder / "all.pdf") + " -");
    ASSERT_NE(text.find("Alpha heading"), std::string::npos);
    EXPECT_GT(text.find("Omega heading"), text.find("Alpha heading"));
    EXPECT_EQ(recorder.statuses, (std::vector<int64_t>{3, 3, 6, 7}));

    // A page that fails stops the batch, and the failure is not reported as success.
    converter.SetSourceURLs({first, folder / "missing.html", second});
    converter.SetDestinationURL(folder / "partial.pdf");
    EXPECT_FALSE(RunOffMainThread([&] { return converter.SaveAsTextToSinglePDF(); }));
    EXPECT_EQ(PdfInfoField(folder / "partial.pdf", "Pages"), "1\n");
}

TEST_F(HTMLToPDFTest, PagesThatNeverEndAndInputsThatAreNoFilesFailWithinTheLoadTimeout) {
    ScratchFolder folder;
    WriteFileBytes(folder / "loop.html",
                   std::string_view("<html><body>Start<script>while (true) {}</script></body></html>"));
    ASSERT_EQ(::mkfifo((folder / "pipe.html").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.html");
    struct Case {
        fs::path page;
        size_t cancelAfter;
    };
    // The third case is cancelled by its progress target long before the timeout.
    for (const Case &c : {Case{folder / "loop.html", 0}, Case{folder / "pipe.html", 0},
                          Case{folder / "folder.html", 0}, Case{folder / "loop.html", 1}}) {
        SCOPED_TRACE(c.page);
        StatusRecorder recorder(c.cancelAfter);
        recorder.statuses.push_back(3);
        HTMLToPDF converter;
        converter.Init(0, {}, 612, 792, 36, 36, 36, 36);
        converter.SetLoadTimeout(c.cancelAfter ? std::chrono::minutes(10) : std::chrono::seconds(3));
        converter.SetProgressCallbackInfo(recorder.Callback());
        converter.SetTempDestinationURL(folder / "out.pdf");
        EXPECT_FALSE(RunOffMainThread([&] { return converter.SaveAsPDF(c.page); }));
        EXPECT_FALSE(fs::exists(folder / "out.pdf"));
    }
}

TEST_F(HTMLToPDFTest, APageReadsNoLocalFileThatIsNotARegularOne) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(folder / "sub");
    WriteFileBytes(folder / "sub" / "listed-name.txt", "x");
    const std::string html = "<html><body><h1>Still printed</h1><img src='/dev/urandom'>"
                             "<img src='pipe.png'><iframe src='/dev/zero'></iframe>"
                             "<iframe src='sub/'></iframe></body></html>";
    WriteFileBytes(folder / "page.html", std::string_view(html));
    HTMLToPDF converter;
    converter.Init(0, {}, 612, 792, 36, 36, 36, 36);
    // Generous for a loaded machine; a read that never ends fails the print instead of hanging the test.
    converter.SetLoadTimeout(std::chrono::seconds(40));
    converter.SetTempDestinationURL(folder / "page.pdf");
    ASSERT_TRUE(RunOffMainThread([&] { return converter.SaveAsPDF(folder / "page.html"); }));
    const std::string text = RunCommand("pdftotext " + Quoted(folder / "page.pdf") + " -");
    EXPECT_NE(text.find("Still printed"), std::string::npos) << text;
    // The folder's listing is not part of the page.
    EXPECT_EQ(text.find("listed-name"), std::string::npos) << text;
}

TEST_F(HTMLToPDFTest, APageThatRefreshesToItselfIsPrintedOnceAndTheConverterEndsCleanly) {
    ScratchFolder folder;
    WriteFileBytes(folder / "refresh.html",
                   std::string_view("<html><head><meta http-equiv='refresh' content='0; url=refresh.html'>"
                                    "</head><body>Refreshing page</body></html>"));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const fs::path pdf = folder / ("out" + std::to_string(run) + ".pdf");
        auto converter = std::make_unique<HTMLToPDF>();
        converter->Init(0, {}, 612, 792, 36, 36, 36, 36);
        converter->SetLoadTimeout(std::chrono::seconds(60));
        converter->SetTempDestinationURL(pdf);
        // Made, used and ended on the worker thread, as the mixed converter does.
        EXPECT_TRUE(RunOffMainThread([&] {
            const bool printed = converter->SaveAsPDF(folder / "refresh.html");
            converter.reset();
            return printed;
        }));
        EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
        EXPECT_EQ(PdfInfoField(pdf, "Pages"), "1\n");
        EXPECT_NE(RunCommand("pdftotext " + Quoted(pdf) + " -").find("Refreshing page"), std::string::npos);
    }
}
