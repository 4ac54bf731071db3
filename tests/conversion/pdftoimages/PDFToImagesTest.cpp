/*
 * These tests check ConvertPDFToImages end to end. PDFs are drawn with cairo, edited or encrypted
 * with qpdf, or made from an XPS package, and then converted into a scratch output folder. The
 * results are checked by independent readers: ImageMagick, tiffinfo, qpdf, pdfinfo, pdftotext, a
 * Poppler render, OpenEXR and exiv2. The tests cover every format code, colour modes, page naming
 * and ranges, threads, cancellation, failing inputs, overwriting, resizing and a full disk. The
 * last two tests call EmitImage directly.
 */
#include "pdftoimages/PDFToImagesFixtures.h"

#include "FileBytes.h"
#include "FolderCreations.h"
#include "IconFiles.h"
#include "ImageMagickReport.h"
#include "PDFRaster.h"
#include "ThreadStartFailures.h"
#include "imaging/ImageEmission.h"
#include "kit/ImageFormats.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <OpenEXR/ImfRgbaFile.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace PDFToImagesFixtures;

namespace {

// One row per written format: its code, the file extension it gets, and what ImageMagick must
// report for it.
struct WrittenFormat {
    int32_t code;
    const char *extension;
    const char *identified; // ImageMagick's format name
    // Colour spaces ImageMagick reports for colour modes 1 (RGB), 3 (gray) and 2 (CMYK); empty: not checked.
    const char *rgb;
    const char *gray;
    const char *cmyk;
};

// Every code written at page size, with what an independent reader says of the file.
const WrittenFormat kWritten[] = {
    {kImageFormatPhotoshop, "psd", "PSD", "sRGB", "Gray", "CMYK"},
    {kImageFormatGIF, "gif", "GIF", "sRGB", "", "sRGB"},
    {kImageFormatJPEG2000, "jp2", "JP2", "sRGB", "Gray", "sRGB"},
    {kImageFormatJPEG, "jpg", "JPEG", "sRGB", "Gray", "CMYK"},
    {kImageFormatPNG, "png", "PNG", "sRGB", "Gray", "sRGB"},
    {kImageFormatTGA, "tga", "TGA", "sRGB", "Gray", "sRGB"},
    {kImageFormatTIFF, "tiff", "TIFF", "sRGB", "Gray", "CMYK"},
    {kImageFormatBMP, "bmp", "BMP3", "sRGB", "", "sRGB"},
    {kImageFormatSGI, "sgi", "SGI", "sRGB", "", "sRGB"},
    {kImageFormatTIFFCMYK, "tiff", "TIFF", "CMYK", "CMYK", "CMYK"},
    {kImageFormatXBitmap, "xbm", "XBM", "", "", ""},
    {kImageFormatMultiPageTIFF, "tiff", "TIFF", "sRGB", "Gray", "CMYK"},
    {kImageFormatWebP, "webp", "WEBP", "sRGB", "", "sRGB"},
};

// Codes that cannot be written here.
const int32_t kNotWritten[] = {kImageFormatPICT,           kImageFormatIllustrator, kImageFormatMacPaint,
                               kImageFormatQuickTimeImage, kImageFormatFlashPix,    kImageFormatCameraRaw};

// Each test gets a fresh scratch folder holding doc.pdf, a one-page Letter cairo PDF, and an empty
// out folder.
class PDFToImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_PDF = m_Folder / "doc.pdf";
        MakeCairoPDF(m_PDF, 1);
        fs::create_directory(m_Out);
    }

    // Empties the output folder.
    void EmptyOutput() {
        fs::remove_all(m_Out);
        fs::create_directory(m_Out);
    }

    // Runs the conversion into the emptied output folder; its result.
    bool ConvertIntoEmptyOutput(ImageConversion conversion) {
        EmptyOutput();
        return ConvertPDFToImages(&conversion);
    }

    // m_Folder must stay declared before m_Out, because m_Out's initializer reads it; members are
    // built in declaration order.
    ScratchFolder m_Folder;
    fs::path m_PDF;
    fs::path m_Out = m_Folder / "out";
};

// Mean absolute difference of two RGB buffers of the same size, and the share of samples within 8 levels.
void Compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, double &mean, double &close) {
    // The ASSERTs return early on a size mismatch or empty input, leaving mean and close as the
    // caller set them, so callers start both at 0.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    double sum = 0;
    size_t near = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The uint8_t operands promote to int, so 10 − 250 gives −250 and d = 250 instead of
        // wrapping.
        const int d = std::abs(a[i] - b[i]);
        sum += d;
        near += d <= 8 ? 1 : 0;
    }
    mean = sum / static_cast<double>(a.size());
    close = static_cast<double>(near) / static_cast<double>(a.size());
}

// The RGB samples of pdftoppm's render at 96 dots per inch.
std::vector<uint8_t> PopplerRGB(const fs::path &pdf) {
    const Raster raster = Raster::Render(pdf.string());
    std::vector<uint8_t> rgb;
    // Row by row, x innermost, three bytes per pixel: the same order as ReadRGB's rgb:- output, so
    // Compare lines up like samples.
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x) {
            const RGB c = raster.At(x, y);
            rgb.insert(rgb.end(),
                       {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)});
        }
    return rgb;
}

} // namespace

TEST_F(PDFToImagesTest, EveryWritableFormatAndColourModeIsReadBackAtThePageSize) {
    for (const WrittenFormat &format : kWritten)
        for (const auto &[mode, expected] :
             {std::pair{1, format.rgb}, std::pair{3, format.gray}, std::pair{2, format.cmyk}}) {
            SCOPED_TRACE(testing::Message() << "format " << format.code << " mode " << mode);
            // At 36 dpi the 612 × 792 point page is 612 × 36 / 72 = 306 by 792 × 36 / 72 = 396
            // pixels, hence " 306 396 " below.
            ASSERT_TRUE(ConvertIntoEmptyOutput(Conversion(m_PDF, m_Out, format.code, 36, mode)));
            // A single-page document gives one file named after the source with no page number.
            const fs::path file = m_Out / (std::string("doc.") + format.extension);
            ASSERT_EQ(FileNames(m_Out), std::vector<std::string>{file.filename().string()});
            const std::string identified = Identify(file);
            EXPECT_EQ(identified.substr(0, identified.find(' ')), format.identified);
            EXPECT_NE(identified.find(" 306 396 "), std::string::npos) << identified;
            // An empty expected colour space skips the check for that mode.
            if (*expected) {
                EXPECT_NE(identified.find(std::string(" ") + expected + "\n"), std::string::npos)
                    << identified;
            }
        }
}

TEST_F(PDFToImagesTest, FormatsThatCannotBeWrittenFailAndLeaveNoFile) {
    // Output is not emptied between codes; each code must fail and also leave nothing behind.
    for (int32_t code : kNotWritten) {
        ImageConversion conversion = Conversion(m_PDF, m_Out, code, 36);
        EXPECT_FALSE(ConvertPDFToImages(&conversion)) << code;
        EXPECT_TRUE(FileNames(m_Out).empty()) << code;
    }
}

TEST_F(PDFToImagesTest, IconsHoldTheWholePageAtTheirLargestSizeWithTransparentMargins) {
    struct Case {
        int32_t code;
        const char *extension;
        const char *type; // the Apple icon's element type
        int32_t side;
        double width, height; // the page in points
        int32_t mode;
    };
    for (const Case &c : {Case{kImageFormatAppleIcon, "icns", "ic10", 1024, 612, 792, 1},
                          Case{kImageFormatAppleIcon, "icns", "ic10", 1024, 842, 595, 1},
                          Case{kImageFormatAppleIcon, "icns", "ic10", 1024, 100, 40, 3},
                          Case{kImageFormatAppleIcon, "icns", "ic10", 1024, 256, 256, 1},
                          Case{kImageFormatWindowsIcon, "ico", "", 256, 612, 792, 1},
                          Case{kImageFormatWindowsIcon, "ico", "", 256, 842, 595, 2},
                          Case{kImageFormatWindowsIcon, "ico", "", 256, 100, 40, 1}}) {
        SCOPED_TRACE(testing::Message() << c.extension << " of a " << c.width << " x " << c.height
                                        << " page, colour mode " << c.mode);
        const fs::path pdf = m_Folder / "page.pdf";
        MakeCairoPDF(pdf, 1, c.width, c.height);
        ASSERT_TRUE(ConvertIntoEmptyOutput(Conversion(pdf, m_Out, c.code, 150, c.mode)));
        const fs::path file = m_Out / (std::string("page.") + c.extension);
        ASSERT_EQ(FileNames(m_Out), std::vector<std::string>{file.filename().string()});
        const IconImage icon = ReadIconImage(file, m_Folder.Path());
        EXPECT_EQ(icon.container, c.extension);
        EXPECT_EQ(icon.type, c.type);
        ASSERT_EQ(icon.width, c.side);
        ASSERT_EQ(icon.height, c.side);
        ASSERT_EQ(icon.pixelWidth, c.side);
        ASSERT_EQ(icon.rgba.size(), size_t(c.side) * size_t(c.side) * 4);

        // Where the page lies on the icon, and a point of the page in points.
        const double s = std::min(c.side / c.width, c.side / c.height);
        const int32_t pageWidth = int32_t(std::lround(s * c.width));
        const int32_t pageHeight = int32_t(std::lround(s * c.height));
        const int32_t left = (c.side - pageWidth) / 2;
        const int32_t top = (c.side - pageHeight) / 2;
        // Maps a point of the page, in points, to the icon pixel it lands on.
        const auto at = [&](double x, double y) {
            return icon.At(left + int32_t(s * x), top + int32_t(s * y));
        };
        // The page's white, its red square and its blue bar, opaque.
        EXPECT_EQ(at(c.width * 0.95, c.height * 0.05), (std::vector<int>{255, 255, 255, 255}));
        // The square's side is 0.3 × width in both directions, so its centre lies at 0.25 × width
        // across and 0.1 × height + 0.15 × width down; the blue bar spans 0.8 to 0.9 of the
        // height, centred at 0.85.
        const std::vector<int> red = at(c.width * 0.25, c.height * 0.1 + c.width * 0.15);
        const std::vector<int> blue = at(c.width * 0.5, c.height * 0.85);
        if (c.mode == 3) {
            // Gray pages become gray icons: both marks dark gray.
            for (const std::vector<int> &mark : {red, blue})
                EXPECT_TRUE(mark[0] < 160 && mark[0] == mark[1] && mark[1] == mark[2] && mark[3] == 255)
                    << testing::PrintToString(mark);
        } else {
            EXPECT_TRUE(red[0] > 200 && red[1] < 60 && red[2] < 60 && red[3] == 255)
                << testing::PrintToString(red);
            EXPECT_TRUE(blue[2] > 200 && blue[0] < 60 && blue[3] == 255) << testing::PrintToString(blue);
        }
        // Transparent margins on the two sides the page leaves free, none for a square page.
        for (int32_t y = 0; y < c.side; y += 7)
            for (int32_t x = 0; x < c.side; x += 7) {
                const bool inside = x >= left && x < left + pageWidth && y >= top && y < top + pageHeight;
                ASSERT_EQ(icon.At(x, y)[3], inside ? 255 : 0) << x << ", " << y;
            }
    }
}

TEST_F(PDFToImagesTest, PDFFormatCopiesEachPageWithItsTextIntoAFileOfItsOwn) {
    const fs::path three = m_Folder / "three.pdf";
    MakeCairoPDF(three, 3, 595, 842);
    ImageConversion conversion = Conversion(three, m_Out, kImageFormatPDF, 72);
    // Pages 2 to 3 of three are asked for; each becomes its own file, named with its page number.
    conversion.options.pageRangeType = 2;
    conversion.options.firstPage = 2;
    conversion.options.lastPage = 3;
    ASSERT_TRUE(ConvertPDFToImages(&conversion));
    ASSERT_EQ(FileNames(m_Out), (std::vector<std::string>{"three-2.pdf", "three-3.pdf"}));
    for (int page : {2, 3}) {
        const fs::path file = m_Out / ("three-" + std::to_string(page) + ".pdf");
        // Each file must pass qpdf's check, hold one page at the source's 595 × 842 size, and
        // carry its own page's text but not the other's (5 − 2 = 3, 5 − 3 = 2).
        EXPECT_EQ(RunCommandWithStatus("qpdf --check " + Quoted(file) + " >/dev/null 2>&1").exitCode, 0);
        EXPECT_EQ(RunCommand("qpdf --show-npages " + Quoted(file)), "1\n");
        EXPECT_NE(RunCommand("pdfinfo " + Quoted(file)).find(" 595 x 842 pts"), std::string::npos);
        const std::string text = RunCommand("pdftotext " + Quoted(file) + " - 2>/dev/null");
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << text;
        EXPECT_EQ(text.find("Page " + std::to_string(5 - page)), std::string::npos) << text;
    }
}

TEST_F(PDFToImagesTest, LosslessPixelsMatchAPopplerRender) {
    // One Poppler render at 96 dpi is shared by all cases. Every conversion is also at 96 dpi, so
    // the sizes match and Compare can pair samples.
    const std::vector<uint8_t> reference = PopplerRGB(m_PDF);
    struct Case {
        int32_t code;
        const char *extension;
        double meanLimit;
    };
    // Lossless formats must be within 0.5 levels on average, the lossy JPEG, WebP and JPEG 2000
    // within 3 or 4. In every case more than 97% of samples must be within 8 levels.
    for (const Case &c : {Case{kImageFormatPNG, "png", 0.5}, Case{kImageFormatTIFF, "tiff", 0.5},
                          Case{kImageFormatBMP, "bmp", 0.5}, Case{kImageFormatTGA, "tga", 0.5},
                          Case{kImageFormatSGI, "sgi", 0.5}, Case{kImageFormatPhotoshop, "psd", 0.5},
                          Case{kImageFormatJPEG, "jpg", 3}, Case{kImageFormatWebP, "webp", 4},
                          Case{kImageFormatJPEG2000, "jp2", 3}}) {
        ImageConversion conversion = Conversion(m_PDF, m_Out, c.code, 96, 1);
        ASSERT_TRUE(ConvertPDFToImages(&conversion)) << c.code;
        double mean = 0, close = 0;
        // The folder is not emptied between cases; each case reads doc with its own extension, and
        // the listed extensions all differ.
        Compare(ReadRGB(m_Out / (std::string("doc.") + c.extension)), reference, mean, close);
        EXPECT_LT(mean, c.meanLimit) << c.extension;
        EXPECT_GT(close, 0.97) << c.extension;
    }
}

TEST_F(PDFToImagesTest, GrayAndCMYKTIFFHoldTheirOwnSamples) {
    ImageConversion gray = Conversion(m_PDF, m_Out, kImageFormatTIFF, 36, 3);
    ASSERT_TRUE(ConvertPDFToImages(&gray));
    const std::string grayInfo = TiffInfo(m_Out / "doc.tiff");
    EXPECT_NE(grayInfo.find("Photometric Interpretation: min-is-black"), std::string::npos) << grayInfo;
    EXPECT_NE(grayInfo.find("Samples/Pixel: 1"), std::string::npos);
    EXPECT_NE(grayInfo.find("Compression Scheme: LZW"), std::string::npos);
    EXPECT_NE(grayInfo.find("Resolution: 36, 36 pixels/inch"), std::string::npos);
    EXPECT_NE(grayInfo.find("Orientation: row 0 top, col 0 lhs"), std::string::npos);
    // A small page fits one strip.
    EXPECT_NE(grayInfo.find("Rows/Strip: 396"), std::string::npos) << grayInfo;

    ImageConversion cmyk = Conversion(m_PDF, m_Out, kImageFormatTIFFCMYK, 36, 1);
    ASSERT_TRUE(ConvertPDFToImages(&cmyk));
    // doc.tiff from the gray run still exists, so this conversion, run without overwriting, writes
    // doc 1.tiff.
    const std::string cmykInfo = TiffInfo(m_Out / "doc 1.tiff");
    EXPECT_NE(cmykInfo.find("Photometric Interpretation: separated"), std::string::npos) << cmykInfo;
    EXPECT_NE(cmykInfo.find("Samples/Pixel: 4"), std::string::npos);
    // The red square: no cyan, much magenta and yellow.
    const std::string cmykSample =
        RunCommand("convert " + Quoted(m_Out / "doc 1.tiff") + " -format '%[pixel:p{80,80}]' info:");
    // rfind from position 0 returns 0 only when the text starts with "cmyk(0,".
    EXPECT_EQ(cmykSample.rfind("cmyk(0,", 0), 0u) << cmykSample;
    const std::vector<uint8_t> rgb = ReadRGB(m_Out / "doc 1.tiff");
    // At 36 dpi the red square covers x 30.6 to 122.4 and y 39.6 to 131.4, so pixel (80, 80) lies
    // in it; its offset is (80 × 306 + 80) × 3 in the 306-wide RGB rows.
    const size_t at = (80 * 306 + 80) * 3;
    ASSERT_GT(rgb.size(), at + 2);
    EXPECT_GT(rgb[at], 180);
    EXPECT_LT(rgb[at + 1], 90);
    EXPECT_LT(rgb[at + 2], 90);
}

TEST_F(PDFToImagesTest, FaxIsABilevelGroupFourTIFF) {
    ImageConversion conversion = Conversion(m_PDF, m_Out, kImageFormatFax, 36);
    ASSERT_TRUE(ConvertPDFToImages(&conversion));
    const std::string info = TiffInfo(m_Out / "doc.fax");
    EXPECT_NE(info.find("Image Width: 306 Image Length: 396"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos);
    EXPECT_NE(info.find("Compression Scheme: CCITT Group 4"), std::string::npos);
    EXPECT_NE(info.find("min-is-white"), std::string::npos);
    // Black where the blue bar is, white in the corner.
    const std::vector<uint8_t> rgb = ReadRGB(m_Out / "doc.fax", "tiff:");
    ASSERT_EQ(rgb.size(), 306u * 396 * 3);
    // The blue bar covers rows 316.8 to 356.4 at 36 dpi, so row 340 must be black once
    // thresholded. Pixel (5, 5) in the corner must be white.
    EXPECT_EQ(rgb[(340 * 306 + 10) * 3], 0);
    EXPECT_EQ(rgb[(5 * 306 + 5) * 3], 255);
}

TEST_F(PDFToImagesTest, XPSRoadLetterPageAt150IsFullSizeAndGreenWhereTheSquareIs) {
    const fs::path pdf = m_Folder / "road.pdf";
    MakeXPSRoadPDF(m_Folder.Path(), pdf);
    ImageConversion conversion = Conversion(pdf, m_Out, kImageFormatPNG, 150);
    ASSERT_TRUE(ConvertPDFToImages(&conversion));
    // Letter at 150 dpi is 8.5 × 150 = 1275 by 11 × 150 = 1650 pixels.
    EXPECT_EQ(Identify(m_Out / "road.png"), "PNG 1275 1650 sRGB\n");
    const std::vector<uint8_t> rgb = ReadRGB(m_Out / "road.png");
    ASSERT_EQ(rgb.size(), 1275u * 1650 * 3);
    // XPS units are 1/96 inch, so the square from 96 to 480 covers pixels 150 to 750 at 150 dpi;
    // (400, 400) lies inside it and (1000, 1000) outside.
    const size_t inside = (400 * 1275 + 400) * 3, outside = (1000 * 1275 + 1000) * 3;
    EXPECT_LT(rgb[inside], 10);
    EXPECT_GT(rgb[inside + 1], 150);
    EXPECT_EQ(rgb[outside], 255);
    // 150 dots per inch, which PNG keeps per metre.
    EXPECT_EQ(
        RunCommand(
            "identify -units PixelsPerInch -format '%[fx:round(resolution.x)] %[fx:round(resolution.y)]' " +
            Quoted(m_Out / "road.png")),
        "150 150");
}

TEST_F(PDFToImagesTest, MultiPageTIFFHoldsEveryPageInOrder) {
    const fs::path pdf = m_Folder / "three.pdf";
    MakeCairoPDF(pdf, 3);
    // At 24 dpi each page is 612 × 24 / 72 = 204 by 792 × 24 / 72 = 264 pixels, in gray (mode 3).
    // The tiffinfo page numbers read as index-of-count.
    ImageConversion conversion = Conversion(pdf, m_Out, kImageFormatMultiPageTIFF, 24, 3);
    ASSERT_TRUE(ConvertPDFToImages(&conversion));
    ASSERT_EQ(FileNames(m_Out), std::vector<std::string>{"three.tiff"});
    const std::string info = TiffInfo(m_Out / "three.tiff");
    for (const char *page : {"Page Number: 0-3", "Page Number: 1-3", "Page Number: 2-3"})
        EXPECT_NE(info.find(page), std::string::npos) << page << "\n" << info;
    EXPECT_EQ(RunCommand("identify -format '%m %w %h %[colorspace]\\n' " + Quoted(m_Out / "three.tiff")),
              "TIFF 204 264 Gray\nTIFF 204 264 Gray\nTIFF 204 264 Gray\n");
    EXPECT_NE(info.find("Subfile Type: multi-page document (2 = 0x2)"), std::string::npos);
}

TEST_F(PDFToImagesTest, PagesAreNamedAfterTheBaseWithPaddedNumbersAndStayInTheFolder) {
    const fs::path nine = m_Folder / "nine.pdf", ten = m_Folder / "ten.pdf";
    MakeCairoPDF(nine, 3);
    MakeCairoPDF(ten, 10);
    // The first conversion goes into the folder SetUp left empty. Three pages need one digit, so
    // the names carry no padding.
    ImageConversion three = Conversion(nine, m_Out, kImageFormatPNG, 8);
    ASSERT_TRUE(ConvertPDFToImages(&three));
    EXPECT_EQ(FileNames(m_Out), (std::vector<std::string>{"nine-1.png", "nine-2.png", "nine-3.png"}));
    ImageConversion range = Conversion(ten, m_Out, kImageFormatPNG, 8);
    // Pages 9 to 20 of a ten-page document give only 9 and 10, padded to two digits. The slashes
    // in the base name become underscores, so the files stay in the output folder.
    range.options.pageRangeType = 2;
    range.options.firstPage = 9;
    range.options.lastPage = 20;
    range.baseName = "../../escape";
    ASSERT_TRUE(ConvertIntoEmptyOutput(range));
    EXPECT_EQ(FileNames(m_Out), (std::vector<std::string>{".._.._escape-09.png", ".._.._escape-10.png"}));
}

// A page too large for the format or of less than a pixel gets an image of its own in its place: scaled
// down whole, or one pixel; the pages around it are as they are.
TEST_F(PDFToImagesTest, PagesOfAnySizeEachGiveAnImageInTheirPlace) {
    struct Case {
        double width, height;
        int32_t format;
        int64_t resolution;
        std::string extension, identified;
    };
    // 14400 points at 144 dpi are 28800 pixels, over WebP's 16383 limit. The height of 10 points
    // is 20 pixels, scaled by 16383 / 28800 to 11. A 0.4 point page at 72 dpi is under a pixel and
    // becomes 1 × 1.
    const Case cases[] = {
        // 28800 x 20 pixels at 144 dpi, beyond WebP's longest side: 16383 wide.
        {14400, 10, kImageFormatWebP, 144, "webp", "WEBP 16383 11 sRGB\n"},
        {0.4, 0.4, kImageFormatPNG, 72, "png", "PNG 1 1 sRGB\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identified);
        const fs::path pdf = m_Folder / "sizes.pdf";
        // The surface starts at 10 × 10, and each page's size is set before it is drawn, so page 2
        // alone takes the case's odd size.
        cairo_surface_t *surface = cairo_pdf_surface_create(pdf.c_str(), 10, 10);
        cairo_t *cr = cairo_create(surface);
        for (const auto &[w, h] :
             {std::pair{10.0, 10.0}, std::pair{c.width, c.height}, std::pair{10.0, 10.0}}) {
            cairo_pdf_surface_set_size(surface, w, h);
            // The left half black.
            cairo_rectangle(cr, 0, 0, w / 2, h);
            cairo_fill(cr);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);

        ImageConversion conversion = Conversion(pdf, m_Out, c.format, c.resolution);
        // Standard output is captured so the warning about page 2 can be checked.
        testing::internal::CaptureStdout();
        const bool converted = ConvertIntoEmptyOutput(conversion);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(converted);
        EXPECT_TRUE(printed.starts_with("warning: page 2 is ")) << printed;
        const std::string e = "." + c.extension;
        EXPECT_EQ(FileNames(m_Out), (std::vector<std::string>{"sizes-1" + e, "sizes-2" + e, "sizes-3" + e}));
        // The surrounding 10-point pages are 10 × 144 / 72 = 20 or 10 × 72 / 72 = 10 pixels
        // square.
        const std::string side = std::to_string(10 * c.resolution / 72);
        EXPECT_EQ(Identify(m_Out / ("sizes-3" + e)),
                  c.identified.substr(0, c.identified.find(' ')) + " " + side + " " + side + " sRGB\n");
        EXPECT_EQ(Identify(m_Out / ("sizes-2" + e)), c.identified);
    }
}

// A page with a side of 0 gives no image and does not fail: the pages around it are written, and a warning
// gives the page's size as its box has it.
TEST_F(PDFToImagesTest, APageWithASideOfZeroIsPassedOverWithAWarning) {
    struct Case {
        std::string mediaBox;
        int32_t format;
        std::string warning;
    };
    const Case cases[] = {
        {"[0 0 100 0]", kImageFormatPNG, "warning: page 2 is 100 x 0 points"},
        {"[0 0 0 50]", kImageFormatPNG, "warning: page 2 is 0 x 50 points"},
        {"[0 0 100 0]", kImageFormatMultiPageTIFF, "warning: page 2 is 100 x 0 points"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mediaBox + " format " + std::to_string(c.format));
        const fs::path pdf = m_Folder / "sides.pdf";
        const fs::path zero = m_Folder / "zero.pdf";
        MakeCairoPDF(pdf, 3, 10, 10);
        {
            QPDF edited;
            edited.processFile(pdf.c_str());
            // at(1) is the second page, the one given a zero side.
            QPDFObjectHandle page = QPDFPageDocumentHelper(edited).getAllPages().at(1).getObjectHandle();
            page.replaceKey("/MediaBox", QPDFObjectHandle::parse(c.mediaBox));
            QPDFWriter writer(edited, zero.c_str());
            writer.write();
        }
        ImageConversion conversion = Conversion(zero, m_Out, c.format, 72);
        testing::internal::CaptureStdout();
        const bool converted = ConvertIntoEmptyOutput(conversion);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(converted);
        EXPECT_TRUE(printed.starts_with(c.warning)) << printed;
        // The multi-page TIFF holds only the two drawable pages, numbered 0-2 and 1-2 rather than
        // by their source positions.
        if (c.format == kImageFormatMultiPageTIFF) {
            ASSERT_EQ(FileNames(m_Out), std::vector<std::string>{"zero.tiff"});
            EXPECT_EQ(RunCommand("identify -format '%m %w %h\\n' " + Quoted(m_Out / "zero.tiff")),
                      "TIFF 10 10\nTIFF 10 10\n");
            // Numbered as the pages the file holds: the first and second of two.
            EXPECT_EQ(
                RunCommand("tiffinfo " + Quoted(m_Out / "zero.tiff") + " 2>/dev/null | grep 'Page Number'"),
                "  Page Number: 0-2\n  Page Number: 1-2\n");
            continue;
        }
        // Single-page files keep their source page numbers, so the gap at 2 stays.
        EXPECT_EQ(FileNames(m_Out), (std::vector<std::string>{"zero-1.png", "zero-3.png"}));
        EXPECT_EQ(Identify(m_Out / "zero-3.png"), "PNG 10 10 sRGB\n");
    }
}

TEST_F(PDFToImagesTest, ThreadsWriteTheSameBytesAsOneThread) {
    const fs::path pdf = m_Folder / "four.pdf";
    MakeCairoPDF(pdf, 4);
    for (int32_t code : {kImageFormatPNG, kImageFormatTIFF, kImageFormatJPEG}) {
        const fs::path one = m_Folder / ("one" + std::to_string(code)),
                       many = m_Folder / ("many" + std::to_string(code));
        fs::create_directory(one);
        fs::create_directory(many);
        ImageConversion single = Conversion(pdf, one, code, 30);
        ImageConversion threaded = Conversion(pdf, many, code, 30);
        // The same document is converted once on one thread and once with threads into separate
        // folders, then compared byte for byte with cmp.
        threaded.useMultipleThreads = 1;
        ASSERT_TRUE(ConvertPDFToImages(&single));
        ASSERT_TRUE(ConvertPDFToImages(&threaded));
        ASSERT_EQ(FileNames(one).size(), 4u);
        ASSERT_EQ(FileNames(one), FileNames(many));
        for (const std::string &name : FileNames(one))
            EXPECT_EQ(RunCommand("cmp " + Quoted(one / name) + " " + Quoted(many / name) + " && echo same"),
                      "same\n")
                << name;
    }
}

TEST_F(PDFToImagesTest, ThreadsTheSystemCannotStartAreDoneWithoutAndTheImagesAreTheSame) {
    // With fewer than three processors the conversion asks for no second thread.
    if (std::thread::hardware_concurrency() < 3)
        GTEST_SKIP() << "no worker threads asked for here";
    const fs::path pdf = m_Folder / "four.pdf";
    MakeCairoPDF(pdf, 4);
    const fs::path one = m_Folder / "one";
    fs::create_directory(one);
    ImageConversion single = Conversion(pdf, one, kImageFormatPNG, 30);
    ASSERT_TRUE(ConvertPDFToImages(&single));
    ASSERT_EQ(FileNames(one).size(), 4u);
    for (const int allowed : {0, 1}) {
        SCOPED_TRACE(std::to_string(allowed) + " threads started");
        const fs::path fewer = m_Folder / ("fewer" + std::to_string(allowed));
        fs::create_directory(fewer);
        ImageConversion threaded = Conversion(pdf, fewer, kImageFormatPNG, 30);
        threaded.useMultipleThreads = 1;
        {
            // With 0 and then 1 thread start allowed, the conversion must still succeed, Refused()
            // must show some starts were turned down, and the files must match the single-thread
            // ones.
            const ThreadStartFailures refusals(allowed);
            EXPECT_TRUE(ConvertPDFToImages(&threaded));
            EXPECT_GT(refusals.Refused(), 0);
        }
        ASSERT_EQ(FileNames(fewer), FileNames(one));
        for (const std::string &name : FileNames(one))
            EXPECT_EQ(RunCommand("cmp " + Quoted(one / name) + " " + Quoted(fewer / name) + " && echo same"),
                      "same\n")
                << name;
    }
}

namespace {

// Cancels once the given page was reported.
class CancelAfter : public ProgressTarget {
public:
    // Report is a static callback that gets the target back as a ProgressTarget pointer. It sets
    // the flag once the reported page reaches m_Page. The flag is atomic because reports and
    // cancellation checks may come from different threads when threads are used.
    explicit CancelAfter(int64_t page) : m_Page(page) {}
    bool IsConversionCancelled() override { return m_Cancelled.load(); }
    static void Report(ProgressTarget *target, int64_t page) {
        auto *self = static_cast<CancelAfter *>(target);
        if (page >= self->m_Page)
            self->m_Cancelled.store(true);
    }

private:
    int64_t m_Page;
    std::atomic<bool> m_Cancelled{false};
};

} // namespace

TEST_F(PDFToImagesTest, CancellingWhileAPageIsDrawnFailsAndLeavesNoPartialFile) {
    const fs::path pdf = m_Folder / "four.pdf";
    MakeCairoPDF(pdf, 4);
    for (bool threads : {false, true})
        for (int32_t code : {kImageFormatPNG, kImageFormatMultiPageTIFF}) {
            // Cancellation is asked for once page 2 is reported. The conversion must fail, and at
            // most page 1's PNG may remain. No dot-named leftover and no empty file may remain,
            // and for the multi-page TIFF nothing remains at all.
            CancelAfter observer(2);
            ImageConversion conversion = Conversion(pdf, m_Out, code, 20);
            conversion.useMultipleThreads = threads;
            conversion.progressCallback = {&observer, CancelAfter::Report};
            EXPECT_FALSE(ConvertIntoEmptyOutput(conversion)) << code;
            // Only whole pages from before the request remain; nothing hidden or empty.
            for (const std::string &name : FileNames(m_Out)) {
                EXPECT_NE(name[0], '.') << name;
                EXPECT_GT(fs::file_size(m_Out / name), 0u) << name;
                EXPECT_EQ(name, "four-1.png");
            }
        }
}

TEST_F(PDFToImagesTest, UnreadableLockedOrUnwritableInputsFailWithoutFiles) {
    const fs::path damaged = m_Folder / "damaged.pdf";
    // A valid header over a body that is not PDF.
    std::ofstream(damaged) << "%PDF-1.4\nthis is not a PDF body\n";
    const fs::path locked = m_Folder / "locked.pdf";
    // qpdf encrypts with 256-bit keys, user password "user" and owner password "owner".
    ASSERT_EQ(RunCommandWithStatus("qpdf --encrypt user owner 256 -- " + Quoted(m_PDF) + " " + Quoted(locked))
                  .exitCode,
              0);
    struct Case {
        fs::path source;
        fs::path folder;
        std::optional<std::string> password;
        bool converts;
    };
    // Encrypted with an empty user password: it opens without one, yet needs a password given.
    const fs::path open = m_Folder / "open.pdf";
    ASSERT_EQ(
        RunCommandWithStatus("qpdf --encrypt '' owner 256 -- " + Quoted(m_PDF) + " " + Quoted(open)).exitCode,
        0);
    const fs::path missingFolder = m_Folder / "no" / "such";
    // Eight cases: a missing source, a damaged file, the locked file with no password and with a
    // wrong one, the open file with no password, a missing output folder, then the two that must
    // convert, locked with "user" and open with an empty password.
    for (const Case &c : {Case{m_Folder / "missing.pdf", m_Out, {}, false}, Case{damaged, m_Out, {}, false},
                          Case{locked, m_Out, {}, false}, Case{locked, m_Out, "wrong", false},
                          Case{open, m_Out, {}, false}, Case{m_PDF, missingFolder, {}, false},
                          Case{locked, m_Out, "user", true}, Case{open, m_Out, "", true}}) {
        ImageConversion conversion = Conversion(c.source, c.folder, kImageFormatPNG, 10);
        conversion.options.password = c.password;
        EXPECT_EQ(ConvertIntoEmptyOutput(conversion), c.converts) << c.source << " " << c.folder;
        // doc.pdf has one page, so success means exactly one file. When the output folder is
        // missing, nothing may appear in m_Out either.
        EXPECT_EQ(FileNames(m_Out).size(), c.converts ? 1u : 0u) << c.source;
    }
}

TEST_F(PDFToImagesTest, OutputsTakeTheirNamesOnlyOnceWhole) {
    // Whether replacing or not, no file appears under a final name before it is complete: names are
    // taken by renaming finished files, never claimed with empty ones.
    const fs::path three = m_Folder / "three.pdf";
    MakeCairoPDF(three, 3);
    struct Case {
        int32_t code;
        bool overwrite;
        std::vector<std::string> names;
    };
    for (const Case &c :
         {Case{kImageFormatPNG, false, {"three-1.png", "three-2 1.png", "three-2.png", "three-3.png"}},
          Case{kImageFormatPNG, true, {"three-1.png", "three-2.png", "three-3.png"}},
          Case{kImageFormatMultiPageTIFF, false, {"three-2.png", "three.tiff"}},
          Case{kImageFormatMultiPageTIFF, true, {"three-2.png", "three.tiff"}}}) {
        SCOPED_TRACE(testing::Message() << c.code << (c.overwrite ? " replacing" : " new"));
        EmptyOutput();
        // An "old" file already holds page 2's name. Without overwrite the new page 2 becomes
        // "three-2 1.png"; with overwrite it replaces the old file. The multi-page TIFF never
        // touches that file.
        std::ofstream(m_Out / "three-2.png") << "old";
        ImageConversion conversion = Conversion(three, m_Out, c.code, 20);
        conversion.overwriteExisting = c.overwrite;
        FolderCreations created(m_Out);
        ASSERT_TRUE(ConvertPDFToImages(&conversion));
        // created records the folder while the conversion runs; no visible name may show up in it
        // before the rename.
        EXPECT_EQ(created.Visible(), std::vector<std::string>{});
        EXPECT_EQ(FileNames(m_Out), c.names);
        EXPECT_EQ(ReadFileBytes(m_Out / "three-2.png") == "old", c.code != kImageFormatPNG || !c.overwrite);
    }
}

TEST_F(PDFToImagesTest, OverwriteReplacesTheOldFileOnlyWhenTheNewOneIsWritten) {
    // A PICT file cannot be written; a PNG or a multi-page TIFF can, unless cancelled.
    struct Case {
        int32_t code;
        const char *name;
        const char *old;
        bool cancel;
        bool converts;
    };
    const fs::path two = m_Folder / "two.pdf";
    MakeCairoPDF(two, 2);
    for (const Case &c : {Case{kImageFormatPICT, "doc.pict", "old", false, false},
                          Case{kImageFormatPICT, "doc.pict", "", false, false},
                          Case{kImageFormatPNG, "doc.png", "old", false, true},
                          Case{kImageFormatPNG, "doc.png", "", false, true},
                          Case{kImageFormatMultiPageTIFF, "two.tiff", "old", false, true},
                          Case{kImageFormatMultiPageTIFF, "two.tiff", "", true, false}}) {
        SCOPED_TRACE(testing::Message() << c.name << " holding '" << c.old << "'");
        EmptyOutput();
        std::ofstream(m_Out / c.name) << c.old;
        // Only the last case cancels, after page 1; 99 is never reached by these documents.
        CancelAfter observer(c.cancel ? 1 : 99);
        ImageConversion conversion =
            Conversion(c.code == kImageFormatMultiPageTIFF ? two : m_PDF, m_Out, c.code, 20);
        conversion.overwriteExisting = 1;
        conversion.progressCallback = {&observer, CancelAfter::Report};
        EXPECT_EQ(ConvertPDFToImages(&conversion), c.converts);
        // Exactly one file remains. After success it is the new image, 612 × 20 / 72 = 170 by 792
        // × 20 / 72 = 220; after failure the old bytes are left untouched.
        ASSERT_EQ(FileNames(m_Out), std::vector<std::string>{c.name});
        if (c.converts)
            EXPECT_NE(Identify(m_Out / c.name).find(" 170 220 "), std::string::npos);
        else
            EXPECT_EQ(ReadFileBytes(m_Out / c.name), c.old);
    }
}

TEST_F(PDFToImagesTest, PNGGIFAndJPEG2000PagesCarryAnOpaqueAlphaChannel) {
    struct Case {
        int32_t code;
        int32_t mode;
        const char *name;
        const char *expected; // format, colour space, alpha channel, opaque
    };
    for (const Case &c : {Case{kImageFormatPNG, 1, "doc.png", "PNG sRGB True true"},
                          Case{kImageFormatPNG, 3, "doc.png", "PNG Gray True true"},
                          Case{kImageFormatGIF, 1, "doc.gif", "GIF sRGB True true"},
                          Case{kImageFormatJPEG2000, 1, "doc.jp2", "JP2 sRGB True true"},
                          Case{kImageFormatJPEG2000, 3, "doc.jp2", "JP2 Gray True true"},
                          Case{kImageFormatTIFF, 1, "doc.tiff", "TIFF sRGB False true"}}) {
        // The expected string joins ImageMagick's format and colour space with the alpha-channel
        // and opacity reports; TIFF is the control, with no alpha but opaque.
        ASSERT_TRUE(ConvertIntoEmptyOutput(Conversion(m_PDF, m_Out, c.code, 20, c.mode))) << c.name;
        const std::string file = (m_Out / c.name).string();
        EXPECT_EQ(RunCommand("identify -format '%m %[colorspace]' " + Quoted(file) + " 2>/dev/null") + " " +
                      MagickAlphaChannel(file) + " " + MagickOpaque(file),
                  c.expected)
            << c.name << " mode " << c.mode;
    }
}

TEST_F(PDFToImagesTest, APageRotatedBy90IsTurnedLikePopplersRender) {
    const fs::path wide = m_Folder / "wide.pdf";
    MakeCairoPDF(wide, 1, 300, 150);
    const fs::path rotated = m_Folder / "rotated.pdf";
    ASSERT_EQ(RunCommandWithStatus("qpdf --rotate=+90 -- " + Quoted(wide) + " " + Quoted(rotated)).exitCode,
              0);
    ImageConversion conversion = Conversion(rotated, m_Out, kImageFormatPNG, 96, 1);
    ASSERT_TRUE(ConvertPDFToImages(&conversion));
    // Turned by 90 degrees, the 300 × 150 point page is 150 × 300 points, or 200 × 400 pixels at
    // 96 dpi.
    EXPECT_EQ(Identify(m_Out / "rotated.png"), "PNG 200 400 sRGB\n");
    double mean = 0, close = 0;
    Compare(ReadRGB(m_Out / "rotated.png"), PopplerRGB(rotated), mean, close);
    EXPECT_LT(mean, 0.5);
    EXPECT_GT(close, 0.97);
    // Turned clockwise: the red square of the top left is now at the top right.
    const std::vector<uint8_t> rgb = ReadRGB(m_Out / "rotated.png");
    // Unrotated, the square covers pixels 40 to 160 across and 20 to 140 down on a 400 × 200
    // image. Clockwise, rotated pixel (140, 60) comes from (60, 200 − 1 − 140) = (60, 59), which
    // lies inside it.
    const size_t at = (size_t{60} * 200 + 140) * 3;
    EXPECT_EQ((std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]}), (std::vector<int>{255, 0, 0}));
}

TEST_F(PDFToImagesTest, ResizeOptionsSetThePixelSizeWhateverTheResolution) {
    struct Case {
        int32_t unit;
        double width, height;
        const char *size;
    };
    // The page is 612 x 792 points.
    for (const Case &c :
         {Case{2, 600, 0, " 600 776 "}, Case{2, 0, 100, " 77 100 "}, Case{2, 100, 100, " 77 100 "},
          Case{1, 50, 0, " 153 198 "}, Case{3, 2, 0, " 72 93 "}, Case{6, 0, 396, " 153 198 "}}) {
        ImageConversion conversion = Conversion(m_PDF, m_Out, kImageFormatPNG, 36);
        conversion.resizeOutput = 1;
        conversion.resizeOptions.unit = c.unit;
        conversion.resizeOptions.width = c.width;
        conversion.resizeOptions.height = c.height;
        ASSERT_TRUE(ConvertIntoEmptyOutput(conversion)) << c.unit;
        const std::string identified = Identify(m_Out / "doc.png");
        EXPECT_NE(identified.find(c.size), std::string::npos) << c.unit << " " << identified;
    }
}

TEST_F(PDFToImagesTest, AFullDiskFailsAndRemovesThePartialFile) {
    const fs::path pdf = m_Folder / "two.pdf";
    MakeCairoPDF(pdf, 2);
    for (int32_t code :
         {kImageFormatTIFF, kImageFormatMultiPageTIFF, kImageFormatBMP, kImageFormatPhotoshop}) {
        // Runs each conversion in a child whose file size limit is 3000 bytes, far below an 850 ×
        // 1100 page at 100 dpi. SIGXFSZ is ignored so an oversized write fails with an error
        // instead of killing the child. _exit skips the test framework's exit handlers and reports
        // success as 0.
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{3000, 3000};
            ::setrlimit(RLIMIT_FSIZE, &small);
            ImageConversion conversion = Conversion(pdf, m_Out, code, 100);
            ::_exit(ConvertPDFToImages(&conversion) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << code;
        // The failed write must be removed, leaving the folder empty.
        EXPECT_TRUE(FileNames(m_Out).empty()) << code;
    }
}

TEST_F(PDFToImagesTest, OpenEXRIsReadBackByTheOpenEXRLibrary) {
    ImageConversion conversion = Conversion(m_PDF, m_Out, kImageFormatOpenEXR, 36);
    ASSERT_TRUE(ConvertPDFToImages(&conversion));
    Imf::RgbaInputFile file((m_Out / "doc.exr").c_str());
    const Imath::Box2i window = file.dataWindow();
    ASSERT_EQ(window.max.x - window.min.x + 1, 306);
    ASSERT_EQ(window.max.y - window.min.y + 1, 396);
    std::vector<Imf::Rgba> pixels(306 * 396);
    // Strides are counted in Rgba elements: 1 per pixel, 306 per row. The indexing below assumes
    // the data window starts at 0, 0.
    file.setFrameBuffer(pixels.data(), 1, 306);
    file.readPixels(window.min.y, window.max.y);
    // Linear light: the red square is (1, 0, 0), the corner white.
    const Imf::Rgba red = pixels[80 * 306 + 80], corner = pixels[0];
    EXPECT_NEAR(float(red.r), 1, 0.01);
    EXPECT_NEAR(float(red.g), 0, 0.01);
    EXPECT_NEAR(float(corner.b), 1, 0.01);
}

TEST(ImageEmission, OrientationIsWrittenAsAnExifTagThatExiv2Reads) {
    ScratchFolder folder;
    std::vector<uint8_t> rgb(8 * 4 * 3, 200);
    // 8 × 4 pixels, with a row stride of 8 × 3 = 24 bytes.
    const ImageRaster raster{8, 4, rgb.data(), 8 * 3};
    for (int32_t code : {kImageFormatJPEG, kImageFormatPNG, kImageFormatTIFF}) {
        ImageConversionContext context;
        InitImageConversionContext(context);
        context.imageFormat = code;
        // Orientation 6 must come back from exiv2 as the Exif.Image.Orientation value for each of
        // the three formats.
        context.orientation = 6;
        const fs::path file = folder / ("oriented." + GetImageFileExtension(code));
        ASSERT_TRUE(EmitImage(context, raster, file)) << code;
        EXPECT_NE(RunCommand("exiv2 -q -K Exif.Image.Orientation -Pv " + Quoted(file)).find("6"),
                  std::string::npos)
            << code;
    }
}

TEST(ImageEmission, KeptBytesAndReturnedImagesWriteNoFile) {
    ScratchFolder folder;
    std::vector<uint8_t> rgb(5 * 3 * 3, 90);
    const ImageRaster raster{5, 3, rgb.data(), 5 * 3};
    ImageConversionContext context;
    InitImageConversionContext(context);
    context.imageFormat = kImageFormatPNG;
    // With keepEncodedData the encoded bytes stay in encodedData; byte 1 of a PNG signature is
    // 'P'.
    context.keepEncodedData = 1;
    ASSERT_TRUE(EmitImage(context, raster, folder / "kept.png"));
    ASSERT_GT(context.encodedData.size(), 8u);
    EXPECT_EQ(context.encodedData[1], 'P');
    context.keepEncodedData = 0;
    // returnImage hands back the samples, which must equal the input. Neither call may leave a
    // file in the folder.
    context.returnImage = 1;
    ASSERT_TRUE(EmitImage(context, raster, folder / "returned.png"));
    ASSERT_TRUE(context.resultImage);
    EXPECT_EQ(context.resultImage->samples, rgb);
    EXPECT_TRUE(FileNames(folder.Path()).empty());
}
