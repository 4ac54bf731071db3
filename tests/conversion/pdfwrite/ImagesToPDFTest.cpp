// Image files to PDF: page counts, names, page sizes and paper boxes, embedded JPEG data, resolution cap,
// rotation, document attributes, progress and cancellation, checked with qpdf, pdfinfo and pdfimages.
#include "pdfwrite/ImagesToPDF.h"

#include "FileBytes.h"
#include "FolderCreations.h"
#include "HostileFiles.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "StatusRecorder.h"
#include "imaging/ImageToImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ImageToImageFixtures;

namespace {

// Builds options that convert `files` in list order, each with no angle, into `destination`. The
// tests pass a PDF file path when `single` is true and a folder for one PDF per source when false.
// Format, quality 0.9 and scale 100 are shared by every test unless a test overrides them
// afterwards.
ImagesToPDFConversionOptions Options(const std::vector<fs::path> &files, const fs::path &destination,
                                     bool single) {
    ImagesToPDFConversionOptions options;
    for (const fs::path &file : files)
        options.sourceList.push_back({file, std::nullopt});
    options.destinationURL = destination;
    options.saveAsSinglePDF = single;
    options.imageFormat = 7;
    options.quality = 0.9;
    options.scalePercent = 100;
    return options;
}

// A picture of `width` x `height` pixels at `dpi`: red left half, blue right half.
fs::path MakeHalves(const fs::path &path, int width, int height, int dpi = 72) {
    // The red rectangle spans x from 0 to width/2 - 1 inclusive, so for width 40 red covers
    // columns 0 to 19 and blue covers 20 to 39. The density decides the page size, as later tests
    // show: 144 pixels at 144 dpi give 72 points.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MakeImage(path, "-size " + size + " xc:blue -fill red -draw 'rectangle 0,0 " +
                               std::to_string(width / 2 - 1) + "," + std::to_string(height - 1) +
                               "' -alpha off -units PixelsPerInch -density " + std::to_string(dpi));
}

// Collects the value of every pdfinfo line that starts with `field:`, trims its leading spaces and
// joins the values with "|", so "Pages:           3" gives "3". Errors are merged into the output
// but match no field, so a file pdfinfo cannot open gives an empty string. `extra` carries options
// such as a password.
std::string PdfInfo(const fs::path &pdf, const std::string &field, const std::string &extra = "") {
    const std::string output = RunCommand("pdfinfo " + extra + " -f 1 -l 99 " + Quoted(pdf) + " 2>&1");
    std::string lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        // rfind starting at position 0 can only match there, which makes this a prefix test.
        if (line.rfind(field + ":", 0) == 0) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(' '));
            lines += (lines.empty() ? "" : "|") + value;
        }
        start = end + 1;
    }
    return lines;
}

std::string PageCount(const fs::path &pdf) {
    return PdfInfo(pdf, "Pages");
}

// The page sizes pdfinfo gives, rounded to whole points: "w x h" joined by "|".
std::string PageSizes(const fs::path &pdf) {
    // grep keeps only the per-page size lines that pdfinfo prints for a page range, such as "Page
    // 1 size: 60 x 40 pts".
    const std::string output =
        RunCommand("pdfinfo -f 1 -l 99 " + Quoted(pdf) + " 2>&1 | grep '^Page.* size:'");
    std::string sizes;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        double width = 0;
        double height = 0;
        // Both numbers after "size:" are parsed and rounded with lround, so 72.4 reads as 72. A
        // line that does not parse adds nothing.
        if (std::sscanf(line.substr(line.find("size:") + 5).c_str(), "%lf x %lf", &width, &height) == 2)
            sizes += (sizes.empty() ? "" : "|") + std::to_string(std::lround(width)) + " x " +
                     std::to_string(std::lround(height));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return sizes;
}

// The numbers of a box entry of page `index` as qpdf shows them, joined by spaces.
std::string Box(const fs::path &pdf, size_t index, const std::string &key) {
    // `index` counts pages from 0 here, while Raster::Render counts from 1.
    QpdfView view(pdf.string());
    std::string text;
    // Resolve follows an indirect box array so its numbers can be read. Each number is rounded to
    // a whole point, giving text such as "0 0 718 1312".
    for (const auto &number : view.Resolve(view.Page(index).at(key))) {
        const double value = number.get<double>();
        text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(value)));
    }
    return text;
}

} // namespace

// A TIFF with three frames becomes three pages in one file named after the source's base name. The
// third frame is blue, so the centre of its page renders blue.
TEST(ImagesToPDF, MultiPageTIFFInSeparateModeGivesOnePDFNamedAfterIt) {
    ScratchFolder folder;
    const fs::path tiff = MakeImage(folder / "scan.tif", "-size 60x40 xc:red xc:green xc:blue -alpha off");
    fs::create_directory(folder / "out");
    const ImagesToPDFConversionOptions options = Options({tiff}, folder / "out", false);
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    EXPECT_EQ(FileNames(folder / "out"), std::vector<std::string>{"scan.pdf"});
    const fs::path pdf = folder / "out" / "scan.pdf";
    EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
    EXPECT_EQ(PageCount(pdf), "3");
    EXPECT_EQ(PageSizes(pdf), "60 x 40|60 x 40|60 x 40");
    const Raster third = Raster::Render(pdf.string(), 3);
    ASSERT_GT(third.Width(), 0);
    EXPECT_EQ(third.At(third.Width() / 2, third.Height() / 2), (RGB{0, 0, 255}));
}

TEST(ImagesToPDF, EveryImageOfAFileIsAPageInOrderUnlessTheFileFailsToDecode) {
    ScratchFolder folder;
    const fs::path gif = MakeImage(folder / "frames.gif", "-size 16x8 xc:red xc:lime xc:blue");
    // The second of two icon entries runs past the end of the file: the file gives no pages.
    std::string icon = ICOOfSharedPNG(ZeroPNG(8, 8, true), 2);
    // An ICO file has a 6-byte header followed by 16-byte directory entries, and 8 bytes into each
    // entry lies the size of its image data. This offset therefore overwrites that field of the
    // second entry.
    icon.replace(6 + 16 + 8, 4, "\xff\xff\xff\x7f", 4);
    WriteFileBytes(folder / "damaged.ico", icon);
    const fs::path first = MakeHalves(folder / "first.png", 40, 20);
    const fs::path pdf = folder / "all.pdf";
    const ImagesToPDFConversionOptions options = Options({first, folder / "damaged.ico", gif}, pdf, true);
    // A file that fails to decode is skipped without failing the conversion. It adds no pages, so
    // the three GIF frames follow as pages 2 to 4, each checked by its centre colour.
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
    EXPECT_EQ(PageSizes(pdf), "40 x 20|16 x 8|16 x 8|16 x 8");
    for (const auto &[page, colour] :
         {std::pair{2, RGB{255, 0, 0}}, {3, RGB{0, 255, 0}}, {4, RGB{0, 0, 255}}}) {
        const Raster raster = Raster::Render(pdf.string(), page);
        ASSERT_GT(raster.Width(), 0);
        EXPECT_EQ(raster.At(raster.Width() / 2, raster.Height() / 2), colour) << page;
    }
}

// Both sources have the base name photo, though they sit in different folders. The first one
// written takes photo.pdf and the next gets " 1" before the extension. The missing entry between
// them is skipped, and the call still returns true.
TEST(ImagesToPDF, SameBaseNamesInSeparateModeGetNumberedFiles) {
    ScratchFolder folder;
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "out");
    const fs::path png = MakeHalves(folder / "a" / "photo.png", 40, 20);
    const fs::path jpeg = MakeHalves(folder / "photo.jpg", 30, 20);
    const fs::path missing = folder / "missing.png";
    ImagesToPDFConversionOptions options = Options({png, missing, jpeg}, folder / "out", false);
    FolderCreations created(folder / "out");
    EXPECT_TRUE(ConvertImagesToPDF(&options));
    EXPECT_EQ(created.Visible(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(folder / "out"), (std::vector<std::string>{"photo 1.pdf", "photo.pdf"}));
    EXPECT_EQ(PageSizes(folder / "out" / "photo.pdf"), "40 x 20");
    EXPECT_EQ(PageSizes(folder / "out" / "photo 1.pdf"), "30 x 20");
    EXPECT_TRUE(QpdfCheckIsClean((folder / "out" / "photo 1.pdf").string()));
}

TEST(ImagesToPDF, SingleModePutsPagesInOrderAtImageSizes) {
    ScratchFolder folder;
    // 144 x 72 pixels at 144 dpi give a 72 x 36 point page. The TIFF's two frames get one page
    // each at 50 x 70.
    const fs::path first = MakeHalves(folder / "first.png", 144, 72, 144);
    const fs::path tiff = MakeImage(folder / "two.tif", "-size 50x70 xc:green xc:white -alpha off");
    const fs::path pdf = folder / "all.pdf";
    ImagesToPDFConversionOptions options = Options({first, tiff}, pdf, true);
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
    EXPECT_EQ(PageCount(pdf), "3");
    EXPECT_EQ(PageSizes(pdf), "72 x 36|50 x 70|50 x 70");
    const Raster page = Raster::Render(pdf.string(), 1);
    ASSERT_GT(page.Width(), 0);
    EXPECT_EQ(page.At(page.Width() / 4, page.Height() / 2), (RGB{255, 0, 0}));
    EXPECT_EQ(page.At(page.Width() * 3 / 4, page.Height() / 2), (RGB{0, 0, 255}));
}

TEST(ImagesToPDF, JPEGOutputIsEmbeddedAsDCTData) {
    ScratchFolder folder;
    const fs::path png = MakeHalves(folder / "picture.png", 64, 48);
    const fs::path pdf = folder / "picture.pdf";
    ImagesToPDFConversionOptions options = Options({png}, pdf, true);
    options.imageFormat = 4;
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
    // tail -n +3 drops the two header lines of the listing. The expected row reads width 64,
    // height 48, colour rgb, 3 components, 8 bits per component, encoding jpeg.
    const std::string list = RunCommand("pdfimages -list " + Quoted(pdf) + " | tail -n +3");
    EXPECT_NE(list.find(" 64    48  rgb     3   8  jpeg"), std::string::npos) << list;
    // The extracted stream is a JPEG file that decodes to the picture.
    RunCommand("pdfimages -j " + Quoted(pdf) + " " + Quoted(folder / "x"));
    ASSERT_TRUE(fs::exists(folder / "x-000.jpg"));
    EXPECT_EQ(Identify(folder / "x-000.jpg", "%m %w %h"), "JPEG 64 48");
}

TEST(ImagesToPDF, PaperModeWidensTheMediaBoxByTheFreeSpace) {
    struct Case {
        int64_t orientation;
        uint8_t noHorizontalPadding, noVerticalPadding;
        const char *media, *crop;
    };
    // With margins of 36, a 595 x 842 paper leaves an inner area of 523 x 770. The 400 x 300 point
    // picture then leaves 123 free across and 470 down. The media box grows by each free amount
    // unless padding in that direction is off, and the crop box keeps the paper size, shifted
    // right by the horizontal free space. The orientation 1 row matches a 842 x 595 paper: it
    // leaves 370 and 223 free, giving a 1212 x 818 media box and a crop box from 370.
    const Case cases[] = {
        {0, 0, 0, "0 0 718 1312", "123 0 718 842"},
        {1, 0, 0, "0 0 1212 818", "370 0 1212 595"},
        {0, 1, 0, "0 0 595 1312", "0 0 595 842"},
        {0, 0, 1, "0 0 718 842", "123 0 718 842"},
    };
    ScratchFolder folder;
    const fs::path png = MakeHalves(folder / "picture.png", 400, 300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        const fs::path pdf = folder / "paper.pdf";
        ImagesToPDFConversionOptions options = Options({png}, pdf, true);
        options.pageSizeMode = 2;
        options.paperWidth = 595;
        options.paperHeight = 842;
        options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 36;
        options.orientation = c.orientation;
        options.noHorizontalPadding = c.noHorizontalPadding;
        options.noVerticalPadding = c.noVerticalPadding;
        ASSERT_TRUE(ConvertImagesToPDF(&options));
        EXPECT_TRUE(QpdfCheckIsClean(pdf.string()));
        EXPECT_EQ(Box(pdf, 0, "/MediaBox"), c.media);
        EXPECT_EQ(Box(pdf, 0, "/CropBox"), c.crop);
        // The whole picture shows on the cropped page: each half is 200 x 300 points, at 96 dpi.
        const Raster page = Raster::Render(pdf.string(), 1, RasterTool::SplashCropBox);
        // At 96 dpi each square point becomes (96/72)^2 = 16/9 pixels, so a 200 x 300 point half
        // covers 106666 pixels. The checks allow 5 percent of them to be missing.
        const int half = 200 * 300 * 16 / 9;
        EXPECT_GT(page.Count(0, 0, page.Width(), page.Height(), kRed, 40), half * 95 / 100);
        EXPECT_GT(page.Count(0, 0, page.Width(), page.Height(), kBlue, 40), half * 95 / 100);
    }
}

TEST(ImagesToPDF, ResolutionCapScalesTheImageDown) {
    ScratchFolder folder;
    // 600 x 300 pixels at 300 dpi make a 144 x 72 point page. Capping at 150 dpi halves the pixels
    // to 300 x 150, and the page size stays the same.
    const fs::path png = MakeHalves(folder / "fine.png", 600, 300, 300);
    const fs::path pdf = folder / "capped.pdf";
    ImagesToPDFConversionOptions options = Options({png}, pdf, true);
    options.maxResolution = 150;
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    const std::string list = RunCommand("pdfimages -list " + Quoted(pdf) + " | tail -n +3");
    EXPECT_NE(list.find(" 300   150  rgb"), std::string::npos) << list;
    EXPECT_EQ(PageSizes(pdf), "144 x 72");
}

TEST(ImagesToPDF, AnglesTurnTheImageAndOutOfRangeAnglesCountAsZero) {
    ScratchFolder folder;
    const fs::path png = MakeHalves(folder / "wide.png", 80, 40);
    const fs::path pdf = folder / "turned.pdf";
    ImagesToPDFConversionOptions options = Options({}, pdf, true);
    // Each entry carries its own angle. 400 is expected to act like 0 and keep 80 x 40, while 90,
    // -90 and the entry with no angle are all expected at 40 x 80.
    options.sourceList = {{png, 90}, {png, std::nullopt}, {png, 400}, {png, -90}};
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    EXPECT_EQ(PageSizes(pdf), "40 x 80|40 x 80|80 x 40|40 x 80");
    // 90 and -90 turn opposite ways: the red left half ends at the bottom, then at the top.
    const Raster turned = Raster::Render(pdf.string(), 1);
    const Raster back = Raster::Render(pdf.string(), 4);
    ASSERT_GT(turned.Width(), 0);
    ASSERT_GT(back.Width(), 0);
    EXPECT_EQ(turned.At(turned.Width() / 2, turned.Height() * 3 / 4), (RGB{255, 0, 0}));
    EXPECT_EQ(back.At(back.Width() / 2, back.Height() / 4), (RGB{255, 0, 0}));
}

TEST(ImagesToPDF, DocumentAttributesAndPasswordAreWritten) {
    ScratchFolder folder;
    const fs::path png = MakeHalves(folder / "p.png", 20, 20);
    const fs::path pdf = folder / "secret.pdf";
    ImagesToPDFConversionOptions options = Options({png}, pdf, true);
    // The title holds multi-byte UTF-8 and must come back from pdfinfo byte for byte.
    options.pdfDocumentAttributes.title = "Holiday \xC3\xA9t\xC3\xA9";
    options.pdfDocumentAttributes.author = "Folivo tests";
    options.pdfDocumentAttributes.userPassword = "open";
    options.pdfDocumentAttributes.ownerPassword = "owner";
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    // Without the user password pdfinfo cannot open the file, so not even a Pages line is found.
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "");
    EXPECT_EQ(PdfInfo(pdf, "Title", "-upw open"), "Holiday \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(PdfInfo(pdf, "Author", "-upw open"), "Folivo tests");
    // Only the first three characters are compared, since pdfinfo may print more after "yes".
    EXPECT_EQ(PdfInfo(pdf, "Encrypted", "-upw open").substr(0, 3), "yes");
    EXPECT_EQ(
        RunCommandWithStatus("qpdf --check --password=open " + Quoted(pdf) + " >/dev/null 2>&1").exitCode, 0);
}

TEST(ImagesToPDF, ProgressReportsEachEntryAndTheWrite) {
    ScratchFolder folder;
    const fs::path png = MakeHalves(folder / "p.png", 20, 20);
    StatusRecorder recorder;
    ImagesToPDFConversionOptions options =
        Options({png, folder / "missing.png", png}, folder / "all.pdf", true);
    options.progressCallback = {&recorder, StatusRecorder::Record};
    ASSERT_TRUE(ConvertImagesToPDF(&options));
    // One status per source entry, the missing file included, is followed by two further values.
    // The missing entry adds no page, so two pages remain.
    EXPECT_EQ(recorder.statuses, (std::vector<int64_t>{3, 3, 3, 6, 7}));
    EXPECT_EQ(PageCount(folder / "all.pdf"), "2");
}

TEST(ImagesToPDF, CancellingAfterTheFirstEntryWritesNothing) {
    ScratchFolder folder;
    const fs::path png = MakeHalves(folder / "p.png", 20, 20);
    fs::create_directory(folder / "out");
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single);
        StatusRecorder recorder(1);
        ImagesToPDFConversionOptions options =
            Options({png, png, png}, single ? folder / "out" / "all.pdf" : folder / "out", single);
        options.progressCallback = {&recorder, StatusRecorder::Record};
        EXPECT_FALSE(ConvertImagesToPDF(&options));
        // Only one status is recorded before the run stops, and the call returns false.
        EXPECT_EQ(recorder.statuses, std::vector<int64_t>{3});
        // In separate mode the first entry's PDF is already written when the run stops, and it
        // stays. In single mode the combined file is never written.
        EXPECT_EQ(FileNames(folder / "out"),
                  single ? std::vector<std::string>{} : std::vector<std::string>{"p.pdf"});
        fs::remove_all(folder / "out");
        fs::create_directory(folder / "out");
    }
}

TEST(ImagesToPDF, NothingReadableLeavesTheDestinationAlone) {
    ScratchFolder folder;
    const fs::path pdf = folder / "keep.pdf";
    // The destination holds known bytes, so the check afterwards can see the failed runs neither
    // replaced nor removed it.
    WriteFileBytes(pdf, std::string_view("old"));
    ImagesToPDFConversionOptions options = Options({folder / "missing.png"}, pdf, true);
    EXPECT_FALSE(ConvertImagesToPDF(&options));
    EXPECT_FALSE(ConvertImagesToPDF(nullptr));
    EXPECT_EQ(ReadFileBytes(pdf), "old");
    // No other file is left in the folder by either failed call.
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"keep.pdf"});
}
