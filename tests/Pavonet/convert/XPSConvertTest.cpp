#include "convert/XPSConvert.h"
#include "ConversionFixtures.h"
#include "Corpus.h"
#include "FileBytes.h"
#include "FontDamage.h"
#include "FontObfuscation.h"
#include "ImageFixtures.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "PNGBytes.h"
#include "SampleDocument.h"
#include "ScopedEnvironment.h"
#include "ThreadStartFailures.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "XRecordingDrawingContext.h"
#include "ZipDamage.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "pdf/XCairoPDFFile.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cairo.h>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

constexpr std::string_view kNS = "http://schemas.microsoft.com/xps/2005/06";
constexpr std::string_view kMark = R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" Fill="#FF000000"/>)";

struct PageSpec {
    std::string content = std::string(kMark);
    std::string width = "816";
    std::string height = "1056";
    std::vector<std::string> targets; // LinkTarget names listed for the page
};

// Width and Height attributes; an empty value leaves the attribute out.
std::string SizeAttributes(const PageSpec &page) {
    std::string attributes;
    if (!page.width.empty())
        attributes += " Width=\"" + page.width + "\"";
    if (!page.height.empty())
        attributes += " Height=\"" + page.height + "\"";
    return attributes;
}

std::string FixedPage(const PageSpec &page) {
    return "<FixedPage xmlns=\"" + std::string(kNS) + "\"" + SizeAttributes(page) + " xml:lang=\"en-US\">" +
           page.content + "</FixedPage>";
}

// An XPS package of one fixed document with the given pages, core properties and structure part.
void WritePackage(const std::string &path, const std::vector<PageSpec> &pages, std::string_view core = {},
                  std::string_view structure = {}) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (const PageSpec &spec : pages) {
        XPSPageParts &page = fixed.pages.emplace_back(FixedPage(spec), spec.targets);
        page.width = spec.width;
        page.height = spec.height;
    }
    if (!structure.empty())
        fixed.documentStructure = std::string(structure);
    document.coreProperties = core;
    XPSPackageBuilder::Package(document).WriteTo(path);
}

std::vector<PageSpec> Pages(size_t count) {
    return std::vector<PageSpec>(count);
}

// Records the page numbers reported, and cancels once a given number was reported.
struct ProgressLog {
    XProgressInfo info;
    std::vector<int64_t> numbers;
    int64_t cancelAfter = 0;

    ProgressLog() {
        info.progressCallback = [](void *context, int64_t page) {
            auto *log = static_cast<ProgressLog *>(context);
            log->numbers.push_back(page);
            if (log->cancelAfter && page == log->cancelAfter)
                log->info.cancelRequested.store(1);
        };
        info.progressContext = this;
    }
};

XPStoPDFConversionSettings Settings(const std::string &source, const std::string &destination) {
    XPStoPDFConversionSettings settings;
    settings.sourceURL = source;
    settings.destinationURL = destination;
    settings.pdfImageCompression = 1;
    return settings;
}

// ConvertXPSFile, with what it prints kept out of the test's output.
bool ConvertQuietly(XPStoPDFConversionSettings &settings) {
    testing::internal::CaptureStdout();
    const bool converted = ConvertXPSFile(&settings, nullptr);
    testing::internal::GetCapturedStdout();
    return converted;
}

int PageCount(const std::string &path) {
    const ToolResult info = RunTool("pdfinfo", path);
    const size_t at = info.output.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.output.c_str() + at + 6);
}

std::vector<double> MediaBox(const QpdfView &view, size_t page) {
    std::vector<double> box;
    for (const json &value : view.Page(page).at("/MediaBox"))
        box.push_back(value.get<double>());
    return box;
}

// Each named destination and the PDF page (from 1) it leads to, as pdfinfo reads them.
std::map<std::string, int> DestinationPages(const std::string &pdf) {
    std::map<std::string, int> destinations;
    std::istringstream lines(RunTool("pdfinfo -dests", pdf).output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find('"');
        if (open == std::string::npos || line.back() != '"')
            continue;
        destinations[line.substr(open + 1, line.size() - open - 2)] = std::atoi(line.c_str());
    }
    return destinations;
}

// The URI of each link annotation of the page, in order; named links give their destination.
std::vector<std::string> PageLinkTargets(const QpdfView &view, size_t page) {
    std::vector<std::string> targets;
    if (!view.Page(page).contains("/Annots"))
        return targets;
    for (const json &reference : view.Page(page).at("/Annots")) {
        const json &annot = view.Resolve(reference);
        targets.push_back(annot.contains("/A") ? view.Resolve(annot.at("/A")).at("/URI").get<std::string>()
                                               : annot.at("/Dest").get<std::string>());
    }
    return targets;
}

// Converts the package through the cairo device and then the page-description device; each PDF must be
// clean for qpdf before `check` looks at it.
void ConvertThroughBothPDFDevices(const XPSDocumentParts &document,
                                  const std::function<void(const std::string &)> &check) {
    ScratchFolder folder;
    XPSPackageBuilder::Package(document).WriteTo(folder.File("in.xps"));
    for (bool coreGraphics : {false, true}) {
        SCOPED_TRACE(coreGraphics ? "page-description device" : "cairo device");
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        settings.useCoreGraphicsPDF = coreGraphics;
        ASSERT_TRUE(ConvertQuietly(settings));
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        check(folder.File("out.pdf"));
    }
}

// A document of one page whose text is in DejaVu Sans, the part /Fonts/Sans.ttf.
XPSDocumentParts OnePageWithSans(const PageSpec &page) {
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(FixedPage(page));
    document.resources.emplace_back("/Fonts/Sans.ttf",
                                    ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return document;
}

// A square at (x, x) with side `side` a visual brush fills: `content` in a view `visual` units a side, by
// default a red square filling it.
std::string VisualSquare(const std::string &x, const std::string &side, const std::string &visual,
                         const std::string &content = {}) {
    return "<Path Data=\"M " + x + "," + x + " h " + side + " v " + side + " h -" + side +
           " Z\"><Path.Fill><VisualBrush Viewbox=\"0,0," + visual + "," + visual +
           "\" ViewboxUnits=\"Absolute\" Viewport=\"" + x + "," + x + "," + side + "," + side +
           "\" ViewportUnits=\"Absolute\"><VisualBrush.Visual>" +
           (content.empty() ? "<Path Data=\"M 0,0 h " + visual + " v " + visual + " h -" + visual +
                                  " Z\" Fill=\"#FFFF0000\"/>"
                            : content) +
           "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>";
}

// A square from (x, x) with side `side` filled with /Resources/image.png, or tiled with it `tiles` times a
// side, with `mask` as its own opacity mask when there is one.
std::string ImageSquare(int64_t x, int64_t side, int tiles, const std::string &mask = {}) {
    const std::string x0 = std::to_string(x), x1 = std::to_string(x + side);
    const std::string s = std::to_string(side / tiles);
    return "<Path Data=\"M " + x0 + "," + x0 + " L " + x1 + "," + x0 + " " + x1 + "," + x1 + " " + x0 + "," +
           x1 + " Z\"><Path.Fill><ImageBrush ImageSource=\"/Resources/image.png\" " +
           (tiles > 1 ? "TileMode=\"Tile\" " : "") +
           "Viewbox=\"0,0,4,4\" ViewboxUnits=\"Absolute\" Viewport=\"" + x0 + "," + x0 + "," + s + "," + s +
           "\" ViewportUnits=\"Absolute\"/></Path.Fill>" +
           (mask.empty() ? "" : "<Path.OpacityMask>" + mask + "</Path.OpacityMask>") + "</Path>";
}

} // namespace

TEST(ConvertXPSFile, PageSizesFollowTheResolution) {
    struct Case {
        double resolution;
        double scale;
    };
    for (const Case c : {Case{96, 1.0}, Case{72, 0.75}}) {
        SCOPED_TRACE(c.resolution);
        ScratchFolder folder;
        std::vector<PageSpec> pages = Pages(3);
        pages[1].width = "400";
        pages[1].height = "200";
        WritePackage(folder.File("in.xps"), pages);
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        settings.resolution = c.resolution;
        ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        QpdfView view(folder.File("out.pdf"));
        EXPECT_EQ(PageCount(folder.File("out.pdf")), 3);
        EXPECT_EQ(MediaBox(view, 0), (std::vector<double>{0, 0, 816 * c.scale, 1056 * c.scale}));
        EXPECT_EQ(MediaBox(view, 1), (std::vector<double>{0, 0, 400 * c.scale, 200 * c.scale}));
        EXPECT_EQ(MediaBox(view, 2), (std::vector<double>{0, 0, 816 * c.scale, 1056 * c.scale}));
    }
}

// A page too large or too small for PDF is written fitted, in its place: the document keeps every page,
// every outline entry leads to its page, and the content of a page made smaller is drawn smaller.
TEST(ConvertXPSFile, PagesOfAnySizeKeepTheirPlaceContentAndDestinations) {
    struct Case {
        std::string size;
        double pdfSide;
    };
    const Case cases[] = {{"0", 3}, {"0.0001", 3}, {"10000000", 14400}};
    for (const Case &c : cases) {
        for (const size_t odd : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(c.size + " on page " + std::to_string(odd + 1));
            ScratchFolder folder;
            std::vector<PageSpec> pages = Pages(3);
            std::string entries;
            for (size_t i = 0; i < pages.size(); ++i) {
                const std::string name = "p" + std::to_string(i);
                pages[i].targets = {name};
                entries += "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"doc.fdoc#" + name +
                           "\" Description=\"" + name + "\"/>";
            }
            pages[odd].width = pages[odd].height = c.size;
            // The top-left and bottom-right quarters of the large page black, the second beyond the range of
            // cairo's coordinates until the page is scaled down.
            pages[odd].content =
                R"(<Path Data="M 0,0 L 5000000,0 5000000,5000000 0,5000000 Z" Fill="#FF000000"/>)"
                R"(<Path Data="M 5000000,5000000 L 10000000,5000000 10000000,10000000 5000000,10000000 Z" )"
                R"(Fill="#FF000000"/>)";
            WritePackage(folder.File("in.xps"), pages, {}, DocumentStructureMarkup(entries));
            XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
            testing::internal::CaptureStdout();
            const bool converted = ConvertXPSFile(&settings, nullptr);
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(converted);
            EXPECT_NE(printed.find("warning: page " + std::to_string(odd + 1) + " is "), std::string::npos)
                << printed;
            EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
            EXPECT_EQ(PageCount(folder.File("out.pdf")), 3);

            QpdfView view(folder.File("out.pdf"));
            EXPECT_EQ(MediaBox(view, odd), (std::vector<double>{0, 0, c.pdfSide, c.pdfSide}));
            const json &outlines = view.Outlines();
            ASSERT_EQ(outlines.size(), 3u);
            for (size_t i = 0; i < outlines.size(); ++i)
                EXPECT_EQ(outlines[i].at("destpageposfrom1"), int(i) + 1);

            for (size_t i = 0; i < pages.size(); ++i) {
                if (i == odd)
                    continue;
                EXPECT_EQ(MediaBox(view, i), (std::vector<double>{0, 0, 816, 1056}));
                EXPECT_EQ(Raster::Render(folder.File("out.pdf"), int(i) + 1).Count(16, 16, 77, 51, kBlack),
                          61 * 35);
            }
            const Raster page = Raster::Render(folder.File("out.pdf"), int(odd) + 1, RasterTool::Splash, 1);
            ASSERT_GT(page.Width(), 0);
            if (c.pdfSide > 100) {
                EXPECT_EQ(page.At(page.Width() / 4, page.Height() / 4), kBlack);
                EXPECT_EQ(page.At(page.Width() * 3 / 4, page.Height() / 4), kWhite);
                EXPECT_EQ(page.At(page.Width() / 4, page.Height() * 3 / 4), kWhite);
                EXPECT_EQ(page.At(page.Width() * 3 / 4, page.Height() * 3 / 4), kBlack);
            }
        }
    }
}

// Width and Height are numbers as markup writes them: exponents are read, fractions cut, and the page
// drawn whole at that size (a page too large fitted as any other).
TEST(ConvertXPSFile, PageSizesWrittenWithExponentsOrFractionsGiveTheirMediaBoxAndContent) {
    struct Case {
        std::string width, height;
        double pdfWidth, pdfHeight;
        int64_t xpsWidth, xpsHeight; // the page as read, in page units
    };
    const Case cases[] = {
        {"8.16e2", "1.056e3", 816, 1056, 816, 1056},
        {"1E3", "5e+2", 1000, 500, 1000, 500},
        {"400.75", "2.009e2", 400, 200, 400, 200},
        {"1e7", "1e7", 14400, 14400, 10000000, 10000000}, // scaled down to fit
        {" 3e2x", "+.2e3", 300, 200, 300, 200},
        {"abc", "1e999", 3, 3, 0, 0}, // no numbers: widened
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width + " x " + c.height);
        ScratchFolder folder;
        std::vector<PageSpec> pages = Pages(1);
        pages[0].width = c.width;
        pages[0].height = c.height;
        // The top-left quarter of the page black.
        const std::string w = std::to_string(c.xpsWidth / 2), h = std::to_string(c.xpsHeight / 2);
        pages[0].content =
            "<Path Data=\"M 0,0 L " + w + ",0 " + w + "," + h + " 0," + h + " Z\" Fill=\"#FF000000\"/>";
        WritePackage(folder.File("in.xps"), pages);
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        ASSERT_TRUE(ConvertQuietly(settings));
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        QpdfView view(folder.File("out.pdf"));
        EXPECT_EQ(MediaBox(view, 0), (std::vector<double>{0, 0, c.pdfWidth, c.pdfHeight}));
        if (c.xpsWidth == 0)
            continue;
        const Raster page =
            Raster::Render(folder.File("out.pdf"), 1, RasterTool::Splash, c.pdfWidth > 2000 ? 2 : 72);
        ASSERT_GT(page.Width(), 0);
        EXPECT_EQ(page.At(page.Width() / 4, page.Height() / 4), kBlack);
        EXPECT_EQ(page.At(page.Width() * 3 / 4, page.Height() / 4), kWhite);
        EXPECT_EQ(page.At(page.Width() / 4, page.Height() * 3 / 4), kWhite);
    }
}

TEST(ConvertXPSFile, PageRangesAreCorrectedWrittenBackAndReported) {
    struct Case {
        int pageCount;
        int32_t rangeType;
        int64_t start, end;
        int64_t usedStart, usedEnd;
        int pdfPages; // 0: no file
        std::vector<int64_t> progress;
    };
    const Case cases[] = {
        {5, 2, 3, 99, 3, 5, 3, {1, 2, 3, 4, 5}}, {5, 1, 9, 9, 1, 1, 1, {1}},
        {4, 2, 2, 3, 2, 3, 2, {1, 2, 3}},        {3, 0, 2, 2, 1, 3, 3, {1, 2, 3}},
        {5, 1, 4, 1, 4, 4, 1, {1, 2, 3, 4}},     {5, 2, 4, 2, 4, 2, 0, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rangeType) + ": " + std::to_string(c.start) + ".." +
                     std::to_string(c.end));
        ScratchFolder folder;
        WritePackage(folder.File("in.xps"), Pages(size_t(c.pageCount)));
        ProgressLog log;
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        settings.progressInfo = &log.info;
        settings.pageRangeType = c.rangeType;
        settings.startPage = c.start;
        settings.endPage = c.end;
        ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
        EXPECT_EQ(settings.startPage, c.usedStart);
        EXPECT_EQ(settings.endPage, c.usedEnd);
        EXPECT_EQ(log.numbers, c.progress);
        if (c.pdfPages == 0) {
            EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));
        } else {
            EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
            EXPECT_EQ(PageCount(folder.File("out.pdf")), c.pdfPages);
        }
    }
}

TEST(ConvertXPSFile, TypesWithoutDriverSucceedWithoutOutput) {
    for (int32_t type : {1, 9, -1}) {
        ScratchFolder folder;
        WritePackage(folder.File("in.xps"), Pages(2));
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        settings.conversionType = type;
        EXPECT_TRUE(ConvertXPSFile(&settings, nullptr)) << type;
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf"))) << type;
    }
}

TEST(ConvertXPSFile, ProgressRecordWithoutCallbackConverts) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    XProgressInfo progress;
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    settings.progressInfo = &progress;
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_EQ(PageCount(folder.File("out.pdf")), 2);
}

// A cancel stops the conversion before the next page, whatever it writes, and is no failure; a PDF is given
// up, so the destination stays as it was.
TEST(ConvertXPSFile, ACancelStopsTheConversionBeforeTheNextPage) {
    struct Case {
        const char *label;
        int32_t type;
        const char *output;
        int64_t cancelAfter;
    };
    const Case cases[] = {
        {"PDF", kXPSConvertToPDF, "out.pdf", 2},
        {"PDF, cancelled at the last page", kXPSConvertToPDF, "out.pdf", 20},
        {"text", kXPSConvertToUTF8Text, "out.txt", 2},
        {"images", kXPSExtractPNGImages, "images", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder folder;
        WritePackage(folder.File("in.xps"), Pages(20));
        const std::string output = folder.File(c.output);
        if (c.type == kXPSExtractPNGImages)
            std::filesystem::create_directory(output);
        else
            WriteFileBytes(output, std::string_view("earlier"));
        ProgressLog log;
        log.cancelAfter = c.cancelAfter;
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), output);
        settings.conversionType = c.type;
        settings.progressInfo = &log.info;
        EXPECT_TRUE(ConvertQuietly(settings));
        std::vector<int64_t> reported;
        for (int64_t page = 1; page <= c.cancelAfter; ++page)
            reported.push_back(page);
        EXPECT_EQ(log.numbers, reported);
        if (c.type == kXPSConvertToPDF) {
            EXPECT_EQ(ReadFileBytes(output), "earlier");
        }
    }
}

// Cancelled before it starts, a conversion stops while it reads the package: it prints nothing, reports no
// page and writes nothing, and is no failure.
TEST(ConvertXPSFile, ACancelBeforeTheStartReportsNoPageAndWritesNothing) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(3));
    ProgressLog log;
    log.info.cancelRequested.store(1);
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    settings.progressInfo = &log.info;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.numbers.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));
}

TEST(ConvertXPSFile, PagesWhoseOnlyContentIsALinkKeepIt) {
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(3);
    pages[0].content =
        R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" FixedPage.NavigateUri="http://example.com/"/>)";
    pages[1].content = R"(<Canvas FixedPage.NavigateUri="#1"/>)";
    pages[2].content = "";
    WritePackage(folder.File("in.xps"), pages);
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    QpdfView view(folder.File("out.pdf"));
    EXPECT_EQ(PageLinkTargets(view, 0), (std::vector<std::string>{"u:http://example.com/"}));
    EXPECT_EQ(view.Resolve(view.Page(0).at("/Annots").at(0)).at("/Rect"), json::array({10, 1016, 60, 1046}));
    EXPECT_EQ(PageLinkTargets(view, 1), (std::vector<std::string>{"u:1"}));
    EXPECT_EQ(view.Resolve(view.Page(1).at("/Annots").at(0)).at("/Rect"), json::array({0, 0, 816, 1056}));
    EXPECT_TRUE(PageLinkTargets(view, 2).empty());
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(CountPaintedPixels(folder.File("out.pdf"), page), 0) << page;
}

// Pages drawn for viewing keep the links they recorded through a PDF conversion that was cancelled, which
// writes no file.
TEST(ConvertXPSFile, ACancelledConversionLeavesThePagesRecordedLinks) {
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(3);
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i].content += R"(<Path Data="M 10,100 L 60,100 60,140 10,140 Z" Fill="#FF000000" )"
                            R"(FixedPage.NavigateUri="http://example.com/)" +
                            std::to_string(i) + "\"/>";
    WritePackage(folder.File("in.xps"), pages);
    XPSDocument document;
    ASSERT_TRUE(OpenXPSDocument(document, folder.File("in.xps")));
    XRecordingDrawingContext viewer;
    for (int32_t index = 0; index < 3; ++index) {
        XPSPage &page = GetXPSPage(document, index);
        XMatrix ctm;
        RenderXPSPageWithMatrix(document, page, &viewer, ctm, nullptr);
        ASSERT_TRUE(page.links);
    }
    ProgressLog log;
    log.cancelAfter = 1;
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    SetXPSProgressInfo(document, &log.info);
    SetXPSImageCompression(document, settings.pdfImageCompression, settings.quality);
    SetXPSResolution(document, settings.resolution);
    document.settings = &settings;
    ASSERT_EQ(ConvertXPSToPDF(document, folder.File("out.pdf")), 0);

    EXPECT_EQ(log.numbers, std::vector<int64_t>{1});
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const XPSPage &page = GetXPSPage(document, index);
        ASSERT_TRUE(page.links);
        EXPECT_EQ(page.links->next, nullptr);
    }
}

TEST(ConvertXPSFile, InformationComesFromTheCoreProperties) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(1),
                 CorePropertiesMarkup("<dc:title>Report</dc:title><dc:creator>Writer</dc:creator>"
                                      "<dc:subject>About</dc:subject><cp:keywords>a, b</cp:keywords>"));
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    QpdfView view(folder.File("out.pdf"));
    const json &info = view.Info();
    EXPECT_EQ(info.at("/Title"), "u:Report");
    EXPECT_EQ(info.at("/Creator"), "u:Writer");
    EXPECT_EQ(info.at("/Subject"), "u:About");
    EXPECT_EQ(info.at("/Keywords"), "u:a, b");
    EXPECT_EQ(info.at("/Producer"), "u:Cadmel PDF Engine v1.0");
    EXPECT_FALSE(info.contains("/Author"));
    const std::string created = info.at("/CreationDate").get<std::string>();
    EXPECT_EQ(created.size(), std::string("u:D:20240101000000Z").size()) << created;
    EXPECT_EQ(info.at("/ModDate"), created);
}

TEST(ConvertXPSFile, WithoutCorePropertiesTheDefaultInformationIsWritten) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(1));
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    QpdfView view(folder.File("out.pdf"));
    EXPECT_FALSE(view.Info().contains("/Title"));
    EXPECT_FALSE(view.Info().contains("/CreationDate"));
}

TEST(ConvertXPSFile, LinksDestinationsAndOutlineReachThePDF) {
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(3);
    pages[0].content = R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" Fill="#FF000000" )"
                       R"(FixedPage.NavigateUri="http://example.com/"/>)"
                       R"(<Path Data="M 10,100 L 60,100 60,140 10,140 Z" Fill="#FF000000" )"
                       R"(FixedPage.NavigateUri="#second"/>)"
                       R"(<Path Data="M 10,200 L 60,200 60,240 10,240 Z" Fill="#FF000000" )"
                       R"(FixedPage.NavigateUri="#2"/>)";
    pages[1].targets = {"second"};
    pages[2].content = R"(<Path Name="third" Data="M 100,50 L 160,50 160,90 Z" Fill="#FF000000"/>)";
    pages[2].targets = {"third"};
    WritePackage(
        folder.File("in.xps"), pages, {},
        DocumentStructureMarkup(
            R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#second" Description="Two"/>)"
            R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#third" Description="Three"/>)"));
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    QpdfView view(folder.File("out.pdf"));

    EXPECT_EQ(NamedDestinationNames(view), (std::set<std::string>{"u:second", "u:third", "u:2"}));

    const std::vector<std::string> targets = PageLinkTargets(view, 0);
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()),
              (std::set<std::string>{"u:http://example.com/", "u:second", "u:2"}));

    const json &outlines = view.Outlines();
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0].at("title"), "Two");
    EXPECT_EQ(outlines[0].at("destpageposfrom1"), 2);
    EXPECT_EQ(outlines[1].at("title"), "Three");
    EXPECT_EQ(outlines[1].at("destpageposfrom1"), 3);

    const ToolResult dests = RunTool("pdfinfo -dests", folder.File("out.pdf"));
    EXPECT_NE(dests.output.find("\"second\""), std::string::npos) << dests.output;
}

// Absolute hyperlinks reach the PDF with their ASCII as written (no path cleaning, no decoding, escapes and
// reserved characters kept) and every other character percent-encoded as UTF-8, a PDF URI being 7-bit ASCII;
// a lone surrogate, or an overlong form, as U+FFFD.
TEST(ConvertXPSFile, AbsoluteLinksKeepTheirASCIIAndEncodeTheRest) {
    const std::pair<std::string, std::string> uris[] = {
        {"http://example.com/fwlink/?LinkId=1", "http://example.com/fwlink/?LinkId=1"},
        {"https://example.com/a//b/./c/../d/?q=./x/../y&r=1#frag/../x",
         "https://example.com/a//b/./c/../d/?q=./x/../y&r=1#frag/../x"},
        {"http://example.com/caf%C3%A9%20x/%2e%2E/?%41=%2F#%23",
         "http://example.com/caf%C3%A9%20x/%2e%2E/?%41=%2F#%23"},
        {"http://example.com/caf\xC3\xA9/\xC3\xBC?q=\xE4\xB8\xAD#\xF0\x9F\x98\x80",
         "http://example.com/caf%C3%A9/%C3%BC?q=%E4%B8%AD#%F0%9F%98%80"},
        {"mailto:someone@example.com?subject=Hi%20there&body=a b",
         "mailto:someone@example.com?subject=Hi%20there&body=a b"},
        {"http://example.com/(a)\\b'c\"", "http://example.com/(a)\\b'c\""},
        {"//example.com/a/../b", "//example.com/a/../b"},
        {"file:///C:/dir/../x.txt", "file:///C:/dir/../x.txt"},
        {"http://example.com/a&#xD800;b/c\xC0\xAF"
         "d",
         "http://example.com/a%EF%BF%BDb/c%EF%BF%BDd"},
    };
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(1);
    pages[0].content.clear();
    for (size_t i = 0; i < std::size(uris); ++i) {
        std::string attribute;
        const std::string &uri = uris[i].first;
        for (size_t k = 0; k < uri.size(); ++k) {
            // A character reference stays one.
            const bool reference = uri.compare(k, 3, "&#x") == 0;
            attribute += uri[k] == '&' && !reference ? "&amp;"
                         : uri[k] == '"'             ? "&quot;"
                                                     : std::string(1, uri[k]);
        }
        const std::string y0 = std::to_string(10 + 40 * i);
        const std::string y1 = std::to_string(40 + 40 * i);
        pages[0].content += "<Path Data=\"M 10," + y0 + " L 60," + y0 + " 60," + y1 + " 10," + y1 +
                            " Z\" Fill=\"#FF000000\" FixedPage.NavigateUri=\"" + attribute + "\"/>";
    }
    WritePackage(folder.File("in.xps"), pages);
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    QpdfView view(folder.File("out.pdf"));
    std::set<std::string> written, expected;
    for (const json &reference : view.Page(0).at("/Annots"))
        written.insert(PDFStringBytes(view.Resolve(view.Resolve(reference).at("/A")).at("/URI")));
    for (const auto &[uri, shown] : uris)
        expected.insert(shown);
    EXPECT_EQ(written, expected);
}

TEST(ConvertXPSFile, PageWithAWrongChecksumConvertsAfterAWarning) {
    ScratchFolder folder;
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(FixedPage(PageSpec{}));
    ZipArchive archive = XPSPackageBuilder::Package(document);
    const std::string page = XPSPackageBuilder::PagePartName(0).substr(1);
    SetCrc(archive, archive.layout.IndexOf(page), 0x0BADC0DE);
    archive.WriteTo(folder.File("in.xps"));
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    testing::internal::CaptureStdout();
    const bool converted = ConvertXPSFile(&settings, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(converted);
    EXPECT_NE(printed.find("warning: zip entry '" + page + "' has CRC-32 0x"), std::string::npos) << printed;
    EXPECT_NE(printed.find(", not 0x0badc0de as recorded\n"), std::string::npos) << printed;
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    EXPECT_EQ(Raster::Render(folder.File("out.pdf")).Count(16, 16, 77, 51, kBlack), 61 * 35);
}

// An embedded font whose family name points past its name table: the PDF writer cannot embed it, so its
// glyphs are drawn as outlines, through either PDF device.
TEST(ConvertXPSFile, TextInAFontWithDamagedNamesIsDrawn) {
    constexpr std::string_view kGuid = "7C3A91D2-5B64-4E0F-A8D3-1F2E6B9C0A47";
    const std::string part = "/Resources/" + std::string(kGuid) + ".odttf";
    const std::string sans = ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::vector<uint8_t> damaged = PointNamesPastTable({sans.begin(), sans.end()}, 1);
    PageSpec page;
    page.content = "<Glyphs Fill=\"#FF000000\" FontUri=\"" + part +
                   "\" FontRenderingEmSize=\"40\" OriginX=\"20\" OriginY=\"100\" UnicodeString=\"IIII\"/>";
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(FixedPage(page));
    document.resources.emplace_back(part, ObfuscateFont({damaged.begin(), damaged.end()}, kGuid));
    ConvertThroughBothPDFDevices(document, [](const std::string &pdf) {
        EXPECT_EQ(PageCount(pdf), 1);
        // Four stems of an I, each about 3 by 29 pixels; none without the text.
        EXPECT_GT(Raster::Render(pdf).Count(10, 60, 200, 110, kBlack, 60), 200);
    });
}

// Text filled with a tile brush, or under an opacity mask, is drawn whole on both devices: the brush and the
// mask cover the glyphs from the baseline up to the tops of the letters.
TEST(ConvertXPSFile, TextFilledWithATileOrUnderAMaskIsDrawnWhole) {
    const std::string tile =
        R"(<VisualBrush TileMode="Tile" Viewbox="0,0,4,4" ViewboxUnits="Absolute" )"
        R"(Viewport="0,0,4,4" ViewportUnits="Absolute"><VisualBrush.Visual>)"
        R"(<Path Data="M 0,0 h 4 v 4 h -4 Z" Fill="#FF000000"/></VisualBrush.Visual></VisualBrush>)";
    const std::string glyphs =
        R"(<Glyphs FontUri="/Fonts/Sans.ttf" FontRenderingEmSize="40" OriginX="50" UnicodeString="HHHH" )";
    PageSpec page;
    page.width = "400";
    page.height = "300";
    page.content = glyphs + R"(OriginY="100"><Glyphs.Fill>)" + tile + "</Glyphs.Fill></Glyphs>" + glyphs +
                   R"(OriginY="200" Fill="#FF000000"><Glyphs.OpacityMask>)" + tile +
                   "</Glyphs.OpacityMask></Glyphs>";
    ConvertThroughBothPDFDevices(OnePageWithSans(page), [](const std::string &pdf) {
        // One pixel per unit: each H stands from its baseline 0.729 em, about 29 pixels, high.
        const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 72);
        ASSERT_EQ(raster.Width(), 400);
        for (int baseline : {100, 200}) {
            SCOPED_TRACE(baseline);
            int top = baseline;
            for (int y = baseline - 1; y > baseline - 40; --y)
                if (raster.Count(40, y, 200, y + 1, kBlack, 60) > 0)
                    top = y;
            EXPECT_LE(top, baseline - 28);
            // The upper half of the letters is drawn as fully as the lower half.
            const int upper = raster.Count(40, baseline - 26, 200, baseline - 15, kBlack, 60);
            const int lower = raster.Count(40, baseline - 13, 200, baseline - 2, kBlack, 60);
            EXPECT_GT(lower, 0);
            EXPECT_GE(upper, lower * 9 / 10);
        }
    });
}

// Text on a page too large for PDF is drawn with the page scaled down, as far out as it lies: the second
// run lies beyond the range of cairo's coordinates until the page is scaled, and the third beyond it across
// the page, and down it too where the page-description device counts from the bottom edge.
TEST(ConvertXPSFile, TextAcrossAVeryLargePageIsDrawnOnBothDevices) {
    PageSpec page;
    page.width = page.height = "10000000";
    const std::string glyphs =
        R"(<Glyphs Fill="#FF000000" FontUri="/Fonts/Sans.ttf" FontRenderingEmSize="1500000" )";
    page.content = glyphs + R"(OriginX="500000" OriginY="3000000" UnicodeString="AB"/>)" + glyphs +
                   R"(OriginX="5500000" OriginY="9500000" UnicodeString="CD"/>)" + glyphs +
                   R"(OriginX="8500000" OriginY="2000000" UnicodeString="E"/>)";
    ConvertThroughBothPDFDevices(OnePageWithSans(page), [](const std::string &pdf) {
        // At 2 dpi the page is 400 pixels a side and each glyph about 40 by 45 near its run's origin.
        const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 2);
        ASSERT_EQ(raster.Width(), 400);
        EXPECT_GT(raster.Count(0, 60, 200, 130, kBlack, 60), 300);
        EXPECT_GT(raster.Count(200, 320, 400, 390, kBlack, 60), 300);
        EXPECT_GT(raster.Count(330, 20, 400, 90, kBlack, 60), 300);
        EXPECT_EQ(raster.Count(200, 0, 330, 100, kBlack, 60), 0);
        EXPECT_EQ(raster.Count(200, 100, 400, 300, kBlack, 60), 0);
        EXPECT_EQ(raster.Count(0, 200, 200, 400, kBlack, 60), 0);
    });
}

// A tile brush whose cell spans most of a page too large for PDF is drawn on both devices with the page
// scaled down: the cell's far corner lies beyond the range of cairo's coordinates until the page is scaled,
// and the cell's own size beyond it too.
TEST(ConvertXPSFile, ATileBrushAcrossAVeryLargePageIsDrawnOnBothDevices) {
    PageSpec page;
    page.width = page.height = "10000000";
    page.content = R"(<Path Data="M 0,0 L 9000000,0 9000000,9000000 0,9000000 Z"><Path.Fill>)"
                   R"(<VisualBrush TileMode="Tile" Viewbox="0,0,9000000,9000000" ViewboxUnits="Absolute" )"
                   R"(Viewport="0,0,9000000,9000000" ViewportUnits="Absolute"><VisualBrush.Visual>)"
                   R"(<Path Data="M 6000000,6000000 L 8000000,6000000 8000000,8000000 6000000,8000000 Z" )"
                   R"(Fill="#FF000000"/></VisualBrush.Visual></VisualBrush></Path.Fill></Path>)";
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(FixedPage(page));
    ConvertThroughBothPDFDevices(document, [](const std::string &pdf) {
        // At 2 dpi the page is 400 pixels a side and the cell's square fills (240, 240)-(320, 320).
        const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 2);
        ASSERT_EQ(raster.Width(), 400);
        EXPECT_EQ(raster.Count(245, 245, 315, 315, kBlack, 60), 70 * 70);
        EXPECT_EQ(raster.Count(0, 0, 230, 400, kBlack, 60), 0);
        EXPECT_EQ(raster.Count(330, 0, 400, 400, kBlack, 60), 0);
    });
}

// Tile brushes on pages drawn scaled down: a one-pixel image tiled, or flipped, over a square millions of
// units across, where a pixel's size lies beyond the range of cairo's coordinates until the page is scaled;
// and a visual whose cell is a surface unit or two once scaled, which repeats without gaps.
TEST(ConvertXPSFile, TileBrushesOnAPageDrawnScaledDownAreDrawnOnBothDevices) {
    const auto imageSquare = [](const std::string &mode) {
        return R"(<Path Data="M 500000,500000 h 9000000 v 9000000 h -9000000 Z"><Path.Fill>)"
               R"(<ImageBrush ImageSource="/Resources/pixel.png" TileMode=")" +
               mode +
               R"(" Viewbox="0,0,1,1" ViewboxUnits="Absolute" Viewport="500000,500000,9000000,9000000" )"
               R"(ViewportUnits="Absolute"/></Path.Fill></Path>)";
    };
    for (const std::string mode : {"Tile", "FlipXY"}) {
        SCOPED_TRACE(mode);
        PageSpec page;
        page.width = page.height = "10000000";
        page.content = imageSquare(mode);
        XPSDocumentParts document;
        document.documents.emplace_back().pages.emplace_back(FixedPage(page));
        document.resources = {
            {"/Resources/pixel.png", MakeColorPNG(1, 1, [](uint32_t, uint32_t) { return 0xFF0000u; })}};
        ConvertThroughBothPDFDevices(document, [](const std::string &pdf) {
            // At 2 dpi the page is 400 pixels a side and the square covers 20 to 380 of each side.
            const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 2);
            ASSERT_EQ(raster.Width(), 400);
            EXPECT_EQ(raster.Count(24, 24, 376, 376, kRed, 12), 352 * 352);
            EXPECT_EQ(raster.Count(0, 0, 400, 16, kWhite), 400 * 16);
        });
    }

    // Cells of 2,000 units, the left half red, over a page of 100,000 units: 50 columns of red.
    PageSpec page;
    page.width = page.height = "100000";
    page.content =
        R"(<Path Data="M 0,0 h 100000 v 100000 h -100000 Z"><Path.Fill>)"
        R"(<VisualBrush TileMode="Tile" Viewbox="0,0,10,10" ViewboxUnits="Absolute" )"
        R"(Viewport="0,0,2000,2000" ViewportUnits="Absolute"><VisualBrush.Visual>)"
        R"(<Path Data="M 0,0 h 5 v 10 h -5 Z" Fill="#FFFF0000"/></VisualBrush.Visual></VisualBrush>)"
        R"(</Path.Fill></Path>)";
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(FixedPage(page));
    ConvertThroughBothPDFDevices(document, [](const std::string &pdf) {
        // At 10 dpi the page is 2,000 pixels a side and each cell 40: red from 0 to 20, white from 20 to 40.
        const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 10);
        ASSERT_EQ(raster.Width(), 2000);
        for (const int column : {0, 1, 24, 49}) {
            SCOPED_TRACE(column);
            EXPECT_EQ(raster.Count(40 * column + 4, 0, 40 * column + 16, 2000, kRed, 12), 12 * 2000);
            EXPECT_EQ(raster.Count(40 * column + 24, 0, 40 * column + 36, 2000, kWhite, 12), 12 * 2000);
        }
    });
}

// Images on a page too large for PDF are drawn with the page scaled down, alone, tiled, in a canvas drawn at
// half opacity or through an opacity mask (a colour, or an image or a gradient of a canvas or of the shape):
// the first near the page's origin, the second beyond the range of cairo's coordinates until the page is
// scaled. On a page twice as large the page-description device's matrices leave that range too.
TEST(ConvertXPSFile, ImagesAcrossAVeryLargePageAreDrawnOnBothDevices) {
    // The opening of a canvas around a square at `x`, `side` units a side.
    using Opening = std::function<std::string(int64_t x, int64_t side)>;
    const auto canvas = [](const std::string &attributes) {
        return [attributes](int64_t, int64_t) { return "<Canvas" + attributes + ">"; };
    };
    const auto masked = [](const std::string &brush) {
        return [brush](int64_t, int64_t) {
            return "<Canvas><Canvas.OpacityMask>" + brush + "</Canvas.OpacityMask>";
        };
    };
    // The mask image over the square at `x`.
    const Opening maskImage = [](int64_t x, int64_t side) {
        const std::string x0 = std::to_string(x), s = std::to_string(side);
        return "<ImageBrush ImageSource=\"/Resources/mask.png\" Viewbox=\"0,0,4,4\" "
               "ViewboxUnits=\"Absolute\" Viewport=\"" +
               x0 + "," + x0 + "," + s + "," + s + "\" ViewportUnits=\"Absolute\"/>";
    };
    const Opening imageMask = [maskImage](int64_t x, int64_t side) {
        return "<Canvas><Canvas.OpacityMask>" + maskImage(x, side) + "</Canvas.OpacityMask>";
    };
    const std::string gradient =
        "<LinearGradientBrush MappingMode=\"RelativeToBoundingBox\" StartPoint=\"0,0\" EndPoint=\"1,1\">"
        "<LinearGradientBrush.GradientStops><GradientStop Color=\"#80000000\" Offset=\"0\"/>"
        "<GradientStop Color=\"#80000000\" Offset=\"1\"/></LinearGradientBrush.GradientStops>"
        "</LinearGradientBrush>";
    struct Case {
        std::string name;
        Opening before;
        std::string after;
        RGB color;
        int tiles = 1;
        // Times 10,000,000 units a side.
        int64_t pageScale = 1;
        // The square's own opacity mask.
        Opening pathMask = nullptr;
    };
    const RGB halfRed{255, 128, 128};
    const Opening none = [](int64_t, int64_t) { return std::string(); };
    const Case cases[] = {
        {"image", none, "", kRed},
        {"tiled image", none, "", kRed, 4},
        {"half opacity", canvas(" Opacity=\"0.5\""), "</Canvas>", halfRed},
        {"opacity mask", masked("<SolidColorBrush Color=\"#80000000\"/>"), "</Canvas>", halfRed},
        {"image opacity mask", imageMask, "</Canvas>", halfRed},
        {"gradient opacity mask", masked(gradient), "</Canvas>", halfRed},
        {"image opacity mask of the shape", none, "", halfRed, 1, 1, maskImage},
        {"gradient opacity mask of the shape", none, "", halfRed, 1, 1,
         [&gradient](int64_t, int64_t) { return gradient; }},
        {"image, twice the page", none, "", kRed, 1, 2},
        {"half opacity, twice the page", canvas(" Opacity=\"0.5\""), "</Canvas>", halfRed, 1, 2},
        {"opacity mask, twice the page", masked("<SolidColorBrush Color=\"#80000000\"/>"), "</Canvas>",
         halfRed, 1, 2},
    };
    // Black at half opacity: four RGBA rows, each a filter byte and four pixels.
    Bytes rows;
    for (int y = 0; y < 4; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 4; ++x)
            rows.insert(rows.end(), {0, 0, 0, 0x80});
    }
    const Bytes mask = SimplePNG(4, 4, 8, 6, rows);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec page;
        const int64_t unit = 100000 * c.pageScale;
        page.width = page.height = std::to_string(100 * unit);
        const auto shape = [&](int64_t x, int64_t side) {
            return c.before(x, side) + ImageSquare(x, side, c.tiles, c.pathMask ? c.pathMask(x, side) : "") +
                   c.after;
        };
        page.content = shape(5 * unit, 25 * unit) + shape(60 * unit, 30 * unit);
        XPSDocumentParts document;
        document.documents.emplace_back().pages.emplace_back(FixedPage(page));
        document.resources = {
            {"/Resources/image.png", MakeColorPNG(4, 4, [](uint32_t, uint32_t) { return 0xFF0000u; })},
            {"/Resources/mask.png", std::string(mask.begin(), mask.end())}};
        ConvertThroughBothPDFDevices(document, [&c](const std::string &pdf) {
            // At 2 dpi the page is 400 pixels a side: the images cover 20 to 120 and 240 to 360 of each
            // side.
            const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 2);
            ASSERT_EQ(raster.Width(), 400);
            EXPECT_EQ(raster.Count(24, 24, 116, 116, c.color, 12), 92 * 92);
            EXPECT_EQ(raster.Count(244, 244, 356, 356, c.color, 12), 112 * 112);
            EXPECT_EQ(raster.Count(124, 124, 236, 236, kWhite), 112 * 112);
        });
    }
}

// An image, and a visual a few hundred units across, on a page too large for PDF whose place in the page's
// user space lies beyond the range of cairo's coordinates are drawn with the page scaled down; the visual,
// magnified thousands of times, is drawn by the page-description device too.
TEST(ConvertXPSFile, BrushesFarOutOnAVeryLargePageAreDrawnOnBothDevices) {
    struct Case {
        std::string name;
        std::function<std::string(int x, int side)> square;
    };
    const Case cases[] = {
        {"image", [](int x, int side) { return ImageSquare(x, side, 1); }},
        {"visual",
         [](int x, int side) { return VisualSquare(std::to_string(x), std::to_string(side), "300"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageSpec page;
        page.width = page.height = "10000000";
        page.content = c.square(500000, 2500000) + c.square(9100000, 800000);
        XPSDocumentParts document;
        document.documents.emplace_back().pages.emplace_back(FixedPage(page));
        document.resources = {
            {"/Resources/image.png", MakeColorPNG(4, 4, [](uint32_t, uint32_t) { return 0xFF0000u; })}};
        ConvertThroughBothPDFDevices(document, [](const std::string &pdf) {
            // At 2 dpi the page is 400 pixels a side: the squares cover 20 to 120 and 364 to 396 of each
            // side.
            const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 2);
            ASSERT_EQ(raster.Width(), 400);
            EXPECT_EQ(raster.Count(24, 24, 116, 116, kRed, 12), 92 * 92);
            EXPECT_EQ(raster.Count(368, 368, 392, 392, kRed, 12), 24 * 24);
            EXPECT_EQ(raster.Count(124, 124, 360, 360, kWhite), 236 * 236);
        });
    }
}

// A visual magnified thousands of times on an ordinary page is drawn on both devices: the page's height,
// under the visual's matrix, lies beyond the range of cairo's coordinates. Its content is a path, a
// gradient or a glyph, each placed by points flipped on the page-description device.
TEST(ConvertXPSFile, AVisualMagnifiedThousandsOfTimesIsDrawnOnBothDevices) {
    // Red content filling a view `v` units a side, or for the glyph most of it.
    using Content = std::function<std::string(const std::string &v)>;
    const auto gradientStops = std::string("<GradientStop Color=\"#FFFF0000\" Offset=\"0\"/>"
                                           "<GradientStop Color=\"#FFFF0000\" Offset=\"1\"/>");
    const auto square = [](const std::string &v, const std::string &fill) {
        return "<Path Data=\"M 0,0 h " + v + " v " + v + " h -" + v + " Z\"><Path.Fill>" + fill +
               "</Path.Fill></Path>";
    };
    struct Case {
        std::string name;
        Content content;
        // The least count of red pixels in the near and far square.
        int nearRed = 119 * 119;
        int farRed = 144 * 144;
    };
    const Case cases[] = {
        {"path", [](const std::string &) { return std::string(); }},
        {"linear gradient",
         [&](const std::string &v) {
             return square(v, "<LinearGradientBrush MappingMode=\"Absolute\" StartPoint=\"0,0\" EndPoint=\"" +
                                  v + ",0\"><LinearGradientBrush.GradientStops>" + gradientStops +
                                  "</LinearGradientBrush.GradientStops></LinearGradientBrush>");
         }},
        {"radial gradient",
         [&](const std::string &v) {
             const std::string half = v == "1" ? "0.5" : "0.005";
             return square(v, "<RadialGradientBrush MappingMode=\"Absolute\" Center=\"" + half + "," + half +
                                  "\" GradientOrigin=\"" + half + "," + half + "\" RadiusX=\"" + half +
                                  "\" RadiusY=\"" + half + "\"><RadialGradientBrush.GradientStops>" +
                                  gradientStops +
                                  "</RadialGradientBrush.GradientStops></RadialGradientBrush>");
         }},
        // A full block, about 0.6 by 1 em, its em a little under the view.
        {"glyph",
         [](const std::string &v) {
             const std::string em = v == "1" ? "0.8" : "0.008";
             return "<Glyphs Fill=\"#FFFF0000\" FontUri=\"/Fonts/Sans.ttf\" FontRenderingEmSize=\"" + em +
                    "\" OriginX=\"0\" OriginY=\"" + em + "\" UnicodeString=\"&#x2588;\"/>";
         },
         4000, 6000},
    };
    for (const Case &c : cases) {
        for (const std::string visual : {"1", "0.01"}) {
            SCOPED_TRACE(c.name + ", view " + visual);
            PageSpec page;
            page.width = page.height = "1000";
            // Drawn over (50, 50)-(300, 300) and (600, 600)-(900, 900).
            page.content = VisualSquare("50", "250", visual, c.content(visual)) +
                           VisualSquare("600", "300", visual, c.content(visual));
            XPSDocumentParts document;
            document.documents.emplace_back().pages.emplace_back(FixedPage(page));
            document.resources.emplace_back("/Fonts/Sans.ttf",
                                            ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
            ConvertThroughBothPDFDevices(document, [&c](const std::string &pdf) {
                // The page is 500 pixels a side: the squares cover 25 to 150 and 300 to 450 of each side.
                const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 36);
                ASSERT_EQ(raster.Width(), 500);
                EXPECT_GE(raster.Count(28, 28, 147, 147, kRed, 12), c.nearRed);
                EXPECT_GE(raster.Count(303, 303, 447, 447, kRed, 12), c.farRed);
                EXPECT_EQ(raster.Count(155, 155, 295, 295, kWhite), 140 * 140);
            });
        }
    }
}

// A linear gradient on a page too large for PDF is drawn with the page scaled down: it fills a square near
// the page's origin and one far out, where user space lies beyond the range of cairo's coordinates until the
// page is scaled, red over the first half of each square and blue over the second.
TEST(ConvertXPSFile, ALinearGradientAcrossAVeryLargePageIsDrawnOnBothDevices) {
    const auto number = [](double v) { return std::to_string(static_cast<int64_t>(v)); };
    PageSpec page;
    page.width = page.height = "10000000";
    for (const double x : {500000.0, 6000000.0})
        page.content +=
            "<Path Data=\"M " + number(x) + "," + number(x) + " h 3000000 v 3000000 h -3000000 Z\">" +
            R"(<Path.Fill><LinearGradientBrush MappingMode="Absolute" StartPoint=")" + number(x) + "," +
            number(x) + R"(" EndPoint=")" + number(x + 3000000) + "," + number(x) +
            R"("><LinearGradientBrush.GradientStops><GradientStop Color="#FFFF0000" Offset="0"/>)"
            R"(<GradientStop Color="#FFFF0000" Offset="0.5"/>)"
            R"(<GradientStop Color="#FF0000FF" Offset="0.5"/><GradientStop Color="#FF0000FF" Offset="1"/>)"
            "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>";
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(FixedPage(page));
    ConvertThroughBothPDFDevices(document, [](const std::string &pdf) {
        // At 2 dpi the page is 400 pixels a side: the squares cover 20 to 140 and 240 to 360 of each side.
        const Raster raster = Raster::Render(pdf, 1, RasterTool::Splash, 2);
        ASSERT_EQ(raster.Width(), 400);
        for (const int x : {20, 240}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(raster.Count(x + 4, x + 4, x + 56, x + 116, kRed, 12), 52 * 112);
            EXPECT_EQ(raster.Count(x + 64, x + 4, x + 116, x + 116, kBlue, 12), 52 * 112);
        }
        EXPECT_EQ(raster.Count(144, 144, 236, 236, kWhite), 92 * 92);
        EXPECT_EQ(raster.Count(0, 144, 236, 400, kWhite), 236 * 256);
    });
}

// One image filling three shapes on each of two pages: each page names it once among its resources.
TEST(ConvertXPSFile, ImageDrawnSeveralTimesIsOneResourceOfThePage) {
    const Bytes png = SimplePNG(2, 1, 8, 2, {0, 255, 128, 0, 0, 0, 255});
    std::string content;
    for (int i = 0; i < 3; ++i) {
        const std::string x0 = std::to_string(20 + 60 * i);
        const std::string x1 = std::to_string(60 + 60 * i);
        content += "<Path Data=\"M " + x0 + ",20 L " + x1 + ",20 " + x1 + ",60 " + x0 +
                   ",60 Z\"><Path.Fill><ImageBrush ImageSource=\"/Resources/image.png\" Viewbox=\"0,0,2,1\" "
                   "ViewboxUnits=\"Absolute\" Viewport=\"" +
                   x0 +
                   ",20,40,40\" ViewportUnits=\"Absolute\"/>"
                   "</Path.Fill></Path>";
    }
    for (const int32_t compression : {0, 3}) {
        SCOPED_TRACE(compression);
        ScratchFolder folder;
        XPSDocumentParts document;
        XPSFixedDocumentParts &fixed = document.documents.emplace_back();
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
        document.resources = {{"/Resources/image.png", std::string(png.begin(), png.end())}};
        XPSPackageBuilder::Package(document).WriteTo(folder.File("in.xps"));
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        settings.pdfImageCompression = compression;
        ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        QpdfView view(folder.File("out.pdf"));
        for (size_t page = 0; page < 2; ++page) {
            const json &objects = view.Resolve(view.Resolve(view.Page(page).at("/Resources")).at("/XObject"));
            EXPECT_FALSE(objects.empty());
        }
        const Raster raster = Raster::Render(folder.File("out.pdf"), 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(raster.Count(28 + 80 * i, 30, 50 + 80 * i, 75, RGB{255, 128, 0}, 40), 0) << i;
            EXPECT_GT(raster.Count(58 + 80 * i, 30, 77 + 80 * i, 75, RGB{0, 0, 255}, 40), 0) << i;
        }
    }
}

TEST(ConvertXPSFile, ImageDrawnSeveralTimesInATileOrAGroupIsOneResourceOfIt) {
    // 8 x 8 pixels, orange on the left and blue on the right; the smoothed middle is not looked at.
    const std::string png =
        MakeColorPNG(8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFF8000u : 0x0000FFu; });
    const auto image = [](int x, int y) {
        const std::string x0 = std::to_string(x), x1 = std::to_string(x + 20);
        const std::string y0 = std::to_string(y), y1 = std::to_string(y + 20);
        return "<Path Data=\"M " + x0 + "," + y0 + " L " + x1 + "," + y0 + " " + x1 + "," + y1 + " " + x0 +
               "," + y1 +
               " Z\"><Path.Fill><ImageBrush ImageSource=\"/Resources/image.png\" Viewbox=\"0,0,8,8\" "
               "ViewboxUnits=\"Absolute\" Viewport=\"" +
               x0 + "," + y0 +
               ",20,20\" ViewportUnits=\"Absolute\"/>"
               "</Path.Fill></Path>";
    };
    // A visual of three images repeated every 90 units, and three images in a half-transparent canvas.
    const std::string content =
        "<Path Data=\"M 20,100 L 380,100 380,140 20,140 Z\"><Path.Fill><VisualBrush TileMode=\"Tile\" "
        "Viewbox=\"0,0,90,20\" ViewboxUnits=\"Absolute\" Viewport=\"20,100,90,20\" "
        "ViewportUnits=\"Absolute\">"
        "<VisualBrush.Visual><Canvas>" +
        image(0, 0) + image(30, 0) + image(60, 0) +
        "</Canvas></VisualBrush.Visual></VisualBrush></Path.Fill></Path>"
        "<Canvas Opacity=\"0.5\">" +
        image(20, 200) + image(60, 200) + image(100, 200) + "</Canvas>";
    ScratchFolder folder;
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(
        XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    document.resources = {{"/Resources/image.png", png}};
    XPSPackageBuilder::Package(document).WriteTo(folder.File("in.xps"));
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    settings.resolution = 72;
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));

    const Raster raster = Raster::Render(folder.File("out.pdf"));
    const RGB orange{255, 128, 0}, halfOrange{255, 191, 128}, halfBlue{128, 128, 255};
    for (int cell = 0; cell < 4; ++cell) {
        for (int row : {102, 122}) {
            for (int image = 0; image < 3; ++image) {
                const int x = 20 + 90 * cell + 30 * image;
                SCOPED_TRACE(testing::Message() << "cell " << cell << " row " << row << " image " << image);
                EXPECT_EQ(raster.Count(x + 1, row, x + 5, row + 16, orange, 24), 4 * 16);
                EXPECT_EQ(raster.Count(x + 15, row, x + 19, row + 16, kBlue, 24), 4 * 16);
                EXPECT_EQ(raster.Count(x + 22, row, x + 28, row + 16, kWhite), 6 * 16);
            }
        }
    }
    for (int image = 0; image < 3; ++image) {
        const int x = 20 + 40 * image;
        SCOPED_TRACE(testing::Message() << "group image " << image);
        EXPECT_EQ(raster.Count(x + 1, 202, x + 5, 218, halfOrange, 24), 4 * 16);
        EXPECT_EQ(raster.Count(x + 15, 202, x + 19, 218, halfBlue, 24), 4 * 16);
    }
}

TEST(ConvertXPSFile, DestinationsOfAPageRangeLeadToTheirPagesInThePDF) {
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(5);
    pages[0].targets = {"target1"};
    pages[2].content = R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" Fill="#FF000000" )"
                       R"(FixedPage.NavigateUri="#3"/>)"
                       R"(<Path Data="M 10,100 L 60,100 60,140 10,140 Z" Fill="#FF000000" )"
                       R"(FixedPage.NavigateUri="#0"/>)";
    pages[3].content = R"(<Path Name="named4" Data="M 100,50 L 160,50 160,90 Z" Fill="#FF000000"/>)";
    pages[3].targets = {"target4", "named4"};
    WritePackage(
        folder.File("in.xps"), pages, {},
        DocumentStructureMarkup(
            R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#named4" Description="Named"/>)"
            R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#3" Description="Number"/>)"
            R"(<OutlineEntry OutlineLevel="1" OutlineTarget="doc.fdoc#target1" Description="Before"/>)"));
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    settings.pageRangeType = kXPSPageSpan;
    settings.startPage = 3;
    settings.endPage = 4;
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    ASSERT_EQ(PageCount(folder.File("out.pdf")), 2);

    // "#0" leads to a page outside the range: no destination is named for it.
    EXPECT_EQ(DestinationPages(folder.File("out.pdf")),
              (std::map<std::string, int>{{"3", 2}, {"target4", 2}, {"named4", 2}}));

    // The entry that leads to the first page, outside the range, is left out.
    const QpdfView view(folder.File("out.pdf"));
    const json &outlines = view.Outlines();
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0].at("title"), "Named");
    EXPECT_EQ(outlines[0].at("destpageposfrom1"), 2);
    EXPECT_EQ(outlines[1].at("title"), "Number");
    EXPECT_EQ(outlines[1].at("destpageposfrom1"), 2);
}

// The outline as "title>page" (the PDF page from 1, "-" for none), children in braces, entries split by
// "; ".
std::string OutlineText(const json &items) {
    std::string text;
    for (const json &item : items) {
        if (!text.empty())
            text += "; ";
        const json &page = item.at("destpageposfrom1");
        text += item.at("title").get<std::string>() + ">" +
                (page.is_null() ? "-" : std::to_string(page.get<int>()));
        if (!item.at("kids").empty())
            text += " {" + OutlineText(item.at("kids")) + "}";
    }
    return text;
}

// A page range keeps the outline entries and links that lead into it, exactly, and nothing that leads to a
// page left out: such an entry's children that lead into the range take its place. Link targets, page
// numbers and page destinations alike; links to URIs always stay.
TEST(ConvertXPSFile, APageRangeKeepsOnlyTheOutlineEntriesAndLinksThatLeadIntoIt) {
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(5);
    pages[0].targets = {"cover", "partA"};
    pages[1].targets = {"a1"};
    pages[2].targets = {"a2ii"};
    pages[3].targets = {"partB", "b1a"};
    pages[4].targets = {"late", "b1", "appendix"};
    const auto links = [](std::vector<std::string> references) {
        std::string content;
        int y = 100;
        for (const std::string &reference : references) {
            const std::string y0 = std::to_string(y), y1 = std::to_string(y + 30);
            content += "<Path Data=\"M 10," + y0 + " L 60," + y0 + " 60," + y1 + " 10," + y1 +
                       " Z\" Fill=\"#FF000000\" FixedPage.NavigateUri=\"" + reference + "\"/>";
            y += 50;
        }
        return content;
    };
    pages[1].content = links({"http://example.com/", "#cover", "#partB", "#0", "#3"});
    pages[3].content = links({"#appendix", "#a1", "#4"});
    const auto entry = [](int level, const std::string &target, const std::string &title) {
        return "<OutlineEntry OutlineLevel=\"" + std::to_string(level) + "\" OutlineTarget=\"doc.fdoc#" +
               target + "\" Description=\"" + title + "\"/>";
    };
    WritePackage(folder.File("in.xps"), pages, {},
                 DocumentStructureMarkup(
                     entry(1, "cover", "Cover") + entry(1, "partA", "Part A") + entry(2, "a1", "A.1") +
                     entry(2, "2", "A.2") + entry(3, "late", "A.2.i") + entry(3, "a2ii", "A.2.ii") +
                     entry(1, "partB", "Part B") + entry(2, "b1", "B.1") + entry(3, "b1a", "B.1.a") +
                     entry(2, "4", "B.2") + entry(1, "appendix", "Appendix")));

    struct Case {
        int first, last; // 0: the whole document
        std::string outline;
        std::map<int, std::multiset<std::string>> links; // by PDF page from 1
    };
    const Case cases[] = {
        {0,
         0,
         "Cover>1; Part A>1 {A.1>2; A.2>3 {A.2.i>5; A.2.ii>3}}; Part B>4 {B.1>5 {B.1.a>4}; B.2>5}; "
         "Appendix>5",
         {{2, {"u:http://example.com/", "u:cover", "u:partB", "u:0", "u:3"}},
          {4, {"u:appendix", "u:a1", "u:4"}}}},
        {2,
         4,
         "A.1>1; A.2>2 {A.2.ii>2}; Part B>3 {B.1.a>3}",
         {{1, {"u:http://example.com/", "u:partB", "u:3"}}, {3, {"u:a1"}}}},
        {1, 2, "Cover>1; Part A>1 {A.1>2}", {{2, {"u:http://example.com/", "u:cover", "u:0"}}}},
        {5, 5, "A.2.i>1; B.1>1; B.2>1; Appendix>1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        if (c.first != 0) {
            settings.pageRangeType = kXPSPageSpan;
            settings.startPage = c.first;
            settings.endPage = c.last;
        }
        ASSERT_TRUE(ConvertQuietly(settings));
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
        const QpdfView view(folder.File("out.pdf"));
        EXPECT_EQ(OutlineText(view.Outlines()), c.outline);

        // Every named link leads to a destination of the PDF.
        const std::map<std::string, int> destinations = DestinationPages(folder.File("out.pdf"));
        const int pageCount = PageCount(folder.File("out.pdf"));
        for (int page = 1; page <= pageCount; ++page) {
            const std::vector<std::string> targets = PageLinkTargets(view, size_t(page - 1));
            EXPECT_EQ(std::multiset<std::string>(targets.begin(), targets.end()),
                      c.links.contains(page) ? c.links.at(page) : std::multiset<std::string>())
                << "page " << page;
            for (const std::string &target : targets)
                EXPECT_TRUE(target.starts_with("u:http") || destinations.contains(target.substr(2)))
                    << target << " on page " << page;
        }
    }
}

// The sample document's pages 2 and 3: their outline entries and the link from page 2 to page 3 stay, the
// entries of pages 1 and 4 and the link to page 4 go.
TEST(ConvertXPSFile, TheSampleDocumentsMiddlePagesKeepTheirOwnOutlineAndLinks) {
    ScratchFolder folder;
    WriteSampleDocument(folder.File("sample.xps"));
    XPStoPDFConversionSettings settings = Settings(folder.File("sample.xps"), folder.File("out.pdf"));
    settings.pageRangeType = kXPSPageSpan;
    settings.startPage = 2;
    settings.endPage = 3;
    ASSERT_TRUE(ConvertQuietly(settings));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    const QpdfView view(folder.File("out.pdf"));
    EXPECT_EQ(OutlineText(view.Outlines()), "Page 2>1; Page 3>2");
    const std::vector<std::string> first = PageLinkTargets(view, 0);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
              (std::set<std::string>{"u:https://example.org/", "u:page3"}));
    EXPECT_EQ(PageLinkTargets(view, 1), (std::vector<std::string>{"u:https://example.org/"}));
    EXPECT_EQ(DestinationPages(folder.File("out.pdf")),
              (std::map<std::string, int>{{"page2", 1}, {"page3", 2}}));
}

// A fragment of digits leads to the page of that number however many zeros lead it: the link names the
// destination the page is given, by the number without them.
TEST(ConvertXPSFile, PageNumberLinksLeadToThePageOfTheirValue) {
    ScratchFolder folder;
    std::vector<PageSpec> pages = Pages(3);
    const std::string fragments[] = {"00000000000000000001", "002", "000",
                                     "000000000000000000000000000000123456789012345678901234567890"};
    pages[0].content.clear();
    for (size_t i = 0; i < std::size(fragments); ++i) {
        const std::string y0 = std::to_string(10 + 50 * i), y1 = std::to_string(40 + 50 * i);
        pages[0].content += "<Path Data=\"M 10," + y0 + " L 60," + y0 + " 60," + y1 + " 10," + y1 +
                            " Z\" Fill=\"#FF000000\" FixedPage.NavigateUri=\"#" + fragments[i] + "\"/>";
    }
    WritePackage(folder.File("in.xps"), pages);
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    ASSERT_TRUE(ConvertQuietly(settings));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));

    const QpdfView view(folder.File("out.pdf"));
    const std::vector<std::string> targets = PageLinkTargets(view, 0);
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()),
              (std::set<std::string>{"u:1", "u:2", "u:0", "u:123456789012345678901234567890"}));
    // Pages are numbered from 0 in links; a number beyond the document names no destination.
    EXPECT_EQ(DestinationPages(folder.File("out.pdf")),
              (std::map<std::string, int>{{"0", 1}, {"1", 2}, {"2", 3}}));
}

// The drivers hold one page's markup at a time: whenever a page is reported done, no page keeps its
// parsed markup, and the output still has every page.
TEST(ConvertXPSFile, ConvertedPagesLetGoOfTheirMarkup) {
    struct Case {
        int32_t type;
        const char *output;
    };
    for (const Case c : {Case{kXPSConvertToPDF, "out.pdf"}, Case{kXPSConvertToUTF8Text, "out.txt"},
                         Case{kXPSExtractPNGImages, "images"}}) {
        SCOPED_TRACE(c.type);
        ScratchFolder folder;
        WritePackage(folder.File("in.xps"), Pages(3));
        XPSDocument document;
        ASSERT_TRUE(OpenXPSDocument(document, folder.File("in.xps")));
        LoadXPSPage(*document.pages);
        struct Watch {
            XPSDocument *document;
            std::vector<int> loaded; // pages holding markup at each report
        } watch{&document, {}};
        XProgressInfo progress;
        progress.progressContext = &watch;
        progress.progressCallback = [](void *context, int64_t) {
            auto *w = static_cast<Watch *>(context);
            int loaded = 0;
            for (const XPSPage *page = w->document->pages.get(); page; page = page->next.get())
                loaded += page->tree ? 1 : 0;
            w->loaded.push_back(loaded);
        };
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File(c.output));
        settings.conversionType = c.type;
        SetXPSProgressInfo(document, &progress);
        SetXPSImageCompression(document, settings.pdfImageCompression, settings.quality);
        SetXPSResolution(document, settings.resolution);
        document.settings = &settings;
        if (c.type == kXPSConvertToPDF) {
            ASSERT_EQ(ConvertXPSToPDF(document, folder.File(c.output)), 0);
            EXPECT_EQ(PageCount(folder.File(c.output)), 3);
            EXPECT_EQ(Raster::Render(folder.File(c.output), 3).Count(16, 16, 77, 51, kBlack), 61 * 35);
        } else if (c.type == kXPSConvertToUTF8Text) {
            ASSERT_EQ(ConvertXPSToText(document), 0);
            EXPECT_TRUE(std::filesystem::exists(folder.File(c.output)));
        } else {
            std::filesystem::create_directory(folder.File(c.output));
            ASSERT_EQ(ExtractXPSImages(document, 2), 0);
        }
        EXPECT_EQ(watch.loaded, (std::vector<int>{0, 0, 0}));
    }
}

TEST(ConvertXPSFile, ThreadsTheSystemCannotStartAreDoneWithoutAndThePDFIsTheSame) {
    ScratchFolder folder;
    WriteSampleDocument(folder.File("in.xps"), 6);
    const auto converted = [&](const std::string &name) {
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File(name));
        EXPECT_TRUE(ConvertQuietly(settings));
        EXPECT_TRUE(QpdfCheckIsClean(folder.File(name)));
        return ComparablePDF(folder.File(name));
    };
    // The threads a run starts when none is refused (none with one processor, or where cairo's own
    // compressed streams pass through).
    int wanted = 0;
    std::string all;
    {
        const ThreadStartFailures unlimited(std::numeric_limits<int>::max());
        all = converted("all.pdf");
        wanted = unlimited.Started();
    }
    for (const int allowed : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(allowed) + " threads started");
        std::string fewer;
        {
            const ThreadStartFailures refusals(allowed);
            fewer = converted("fewer.pdf");
            if (allowed < wanted) {
                EXPECT_GT(refusals.Refused(), 0);
            }
        }
        EXPECT_TRUE(fewer == all);
    }
}

TEST(ConvertXPSFile, OutputThatCannotBeWrittenFailsAndLeavesNothing) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    std::filesystem::create_directory(folder.File("folder"));
    for (const std::string &destination :
         {folder.File("missing/out.pdf"), folder.File("folder"), std::string()}) {
        SCOPED_TRACE(destination);
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), destination);
        EXPECT_FALSE(ConvertXPSFile(&settings, nullptr));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("folder")));
}

TEST(ConvertXPSFile, SourcesThatCannotBeOpenedFailWithoutOutput) {
    ScratchFolder folder;
    {
        std::ofstream garbage(folder.File("garbage.xps"), std::ios::binary);
        garbage << "not a package";
    }
    WritePackage(folder.File("empty.xps"), {});
    std::vector<PageSpec> noHeight = Pages(1);
    noHeight[0].height = "";
    WritePackage(folder.File("noheight.xps"), noHeight);
    // A pipe is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(folder.File("pipe.xps").c_str(), 0600), 0);
    for (const char *source : {"absent.xps", "garbage.xps", "empty.xps", "noheight.xps", "pipe.xps"}) {
        SCOPED_TRACE(source);
        XPStoPDFConversionSettings settings = Settings(folder.File(source), folder.File("out.pdf"));
        EXPECT_FALSE(ConvertQuietly(settings));
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));
    }
}

TEST(ConvertXPSFile, DestinationThatIsTheSourceIsRefusedAndTheSourceStays) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    const std::string bytes = ReadFileBytes(folder.File("in.xps"));
    std::filesystem::create_symlink(folder.File("in.xps"), folder.File("link.xps"));
    std::filesystem::create_hard_link(folder.File("in.xps"), folder.File("hard.xps"));
    const std::vector<std::string> names = ConversionFixtures::FileNames(folder.Path());
    for (const int32_t type : {kXPSConvertToPDF, kXPSConvertToUTF8Text, kXPSConvertToUTF16Text}) {
        for (const char *destination : {"in.xps", "link.xps", "hard.xps"}) {
            SCOPED_TRACE(std::to_string(type) + " " + destination);
            XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File(destination));
            settings.conversionType = type;
            EXPECT_FALSE(ConvertXPSFile(&settings, nullptr));
            EXPECT_EQ(ReadFileBytes(folder.File("in.xps")), bytes);
            EXPECT_EQ(ConversionFixtures::FileNames(folder.Path()), names);
        }
    }
}

TEST(ConvertXPSFile, AnEarlierFileSurvivesAConversionThatCannotBeWritten) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(3));
    WriteFileBytes(folder.File("out.pdf"), "earlier");
    for (const bool coreGraphics : {false, true}) {
        SCOPED_TRACE(coreGraphics ? "page-description device" : "cairo device");
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
        settings.useCoreGraphicsPDF = coreGraphics;
        // Room for the first bytes of the PDF only, as on a full disk.
        EXPECT_FALSE(ConversionFixtures::ConvertWithFileSizeLimit(settings, 200));
        EXPECT_EQ(ReadFileBytes(folder.File("out.pdf")), "earlier");
        EXPECT_EQ(ConversionFixtures::FileNames(folder.Path()),
                  (std::vector<std::string>{"in.xps", "out.pdf"}));
    }
}

TEST(ConvertXPSFile, ADeviceDestinationIsWrittenInPlaceAndNeverRemoved) {
    struct stat before {};
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    for (const bool coreGraphics : {false, true}) {
        SCOPED_TRACE(coreGraphics ? "page-description device" : "cairo device");
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), "/dev/full");
        settings.useCoreGraphicsPDF = coreGraphics;
        EXPECT_FALSE(ConvertXPSFile(&settings, nullptr));
        struct stat after {};
        ASSERT_EQ(::stat("/dev/full", &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(ConversionFixtures::FileNames(folder.Path()), std::vector<std::string>{"in.xps"});
    }
}

// A destination given as a descriptor's path goes through the compressing writer as a named file does.
TEST(ConvertXPSFile, ADescriptorPathIsWrittenAsANamedFileIs) {
    // As the program entries have it.
    const ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                                  XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    XPStoPDFConversionSettings named = Settings(folder.File("in.xps"), folder.File("named.pdf"));
    ASSERT_TRUE(ConvertXPSFile(&named, nullptr));
    const uintmax_t size = std::filesystem::file_size(folder.File("named.pdf"));
    for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/"}) {
        SCOPED_TRACE(prefix);
        ScratchFolder out;
        const int descriptor = ::open(out.File("out.pdf").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0);
        XPStoPDFConversionSettings settings =
            Settings(folder.File("in.xps"), prefix + std::to_string(descriptor));
        EXPECT_TRUE(ConvertXPSFile(&settings, nullptr));
        ::close(descriptor);
        EXPECT_EQ(ConversionFixtures::FileNames(out.Path()), std::vector<std::string>{"out.pdf"});
        // The same PDF but for its dates, which take as many bytes.
        EXPECT_EQ(std::filesystem::file_size(out.File("out.pdf")), size);
        EXPECT_TRUE(QpdfCheckIsClean(out.File("out.pdf")));
    }
}

// A file given open as a descriptor (as a shell gives ">> log" or "3<> file") is written through it only
// with a whole PDF: a conversion that fails leaves it as it was.
TEST(ConvertXPSFile, AFileGivenOpenIsLeftAsItWasWhenTheConversionFails) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    for (const bool coreGraphics : {false, true}) {
        for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
            SCOPED_TRACE(std::string(coreGraphics ? "page-description device" : "cairo device") +
                         (flags & O_APPEND ? ", append" : ", read and write"));
            WriteFileBytes(folder.File("out.pdf"), "earlier");
            const int descriptor = ::open(folder.File("out.pdf").c_str(), flags | O_CLOEXEC);
            ASSERT_GE(descriptor, 0);
            XPStoPDFConversionSettings settings =
                Settings(folder.File("in.xps"), "/dev/fd/" + std::to_string(descriptor));
            settings.useCoreGraphicsPDF = coreGraphics;
            // Too little room for the PDF, as on a full disk.
            EXPECT_FALSE(ConversionFixtures::ConvertWithFileSizeLimit(settings, 200));
            ::close(descriptor);
            EXPECT_EQ(ReadFileBytes(folder.File("out.pdf")), "earlier");
            EXPECT_EQ(ConversionFixtures::FileNames(folder.Path()),
                      (std::vector<std::string>{"in.xps", "out.pdf"}));
        }
    }
}

TEST(ConvertXPSFile, APipeWithAReaderGetsTheWholePDF) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), Pages(2));
    ASSERT_EQ(::mkfifo(folder.File("pipe.pdf").c_str(), 0600), 0);
    for (const bool coreGraphics : {false, true}) {
        SCOPED_TRACE(coreGraphics ? "page-description device" : "cairo device");
        // The reader, as a shell's "cat pipe.pdf > read.pdf", has the pipe open before the conversion starts.
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("pipe.pdf"));
        settings.useCoreGraphicsPDF = coreGraphics;
        bool converted = false;
        const std::string read = ConversionFixtures::ReadPipeWhile(
            folder.File("pipe.pdf"), [&] { converted = ConvertXPSFile(&settings, nullptr); });
        EXPECT_TRUE(converted);
        WriteFileBytes(folder.File("read.pdf"), read);
        EXPECT_TRUE(QpdfCheckIsClean(folder.File("read.pdf")));
        EXPECT_EQ(PageCount(folder.File("read.pdf")), 2);
        // The information written after the pages is there too.
        EXPECT_NE(RunTool("pdfinfo", folder.File("read.pdf")).output.find("Producer:"), std::string::npos);
        // /dev/null takes the whole file too.
        settings.destinationURL = "/dev/null";
        EXPECT_TRUE(ConvertXPSFile(&settings, nullptr));
    }
}

TEST(ConvertXPSFile, ARangeWhoseFirstPageCannotBeLoadedFailsAndLeavesTheDestination) {
    // Page 2 has no height, so it cannot be loaded.
    std::vector<PageSpec> pages = Pages(3);
    pages[1].height = "";
    struct Case {
        int32_t type;
        int64_t start, end;
        bool converted;
        std::string output; // "earlier": the file made before stays
    };
    const Case cases[] = {
        {kXPSConvertToPDF, 2, 3, false, "earlier"},
        {kXPSConvertToUTF8Text, 2, 3, false, "earlier"},
        {kXPSConvertToUTF8Text, 1, 3, true, "\xEF\xBB\xBF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ": " + std::to_string(c.start) + ".." + std::to_string(c.end));
        ScratchFolder folder;
        WritePackage(folder.File("in.xps"), pages);
        WriteFileBytes(folder.File("out"), "earlier");
        XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out"));
        settings.conversionType = c.type;
        settings.pageRangeType = kXPSPageSpan;
        settings.startPage = c.start;
        settings.endPage = c.end;
        const bool converted = ConvertQuietly(settings);
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(ReadFileBytes(folder.File("out")), c.output);
        EXPECT_EQ(ConversionFixtures::FileNames(folder.Path()), (std::vector<std::string>{"in.xps", "out"}));
    }
    // The pages of the range before the one that fails are written.
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"), pages);
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"));
    settings.pageRangeType = kXPSPageSpan;
    settings.startPage = 1;
    settings.endPage = 3;
    const bool converted = ConvertQuietly(settings);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));
    EXPECT_EQ(PageCount(folder.File("out.pdf")), 1);
}

TEST(ConvertXPSFile, CorpusFilesConvertOrFailCleanly) {
    const std::vector<std::filesystem::path> files = CorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    ScratchFolder folder;
    for (bool coreGraphics : {false, true}) {
        SCOPED_TRACE(coreGraphics ? "page-description device" : "cairo device");
        int converted = 0;
        for (const std::filesystem::path &file : files) {
            SCOPED_TRACE(file.string());
            const std::string output = folder.File("out.pdf");
            std::filesystem::remove(output);
            XPStoPDFConversionSettings settings = Settings(file.string(), output);
            settings.useCoreGraphicsPDF = coreGraphics;
            const bool ok = ConvertQuietly(settings);
            if (ok && std::filesystem::exists(output)) {
                EXPECT_TRUE(QpdfCheckIsClean(output));
                ++converted;
            } else if (!ok) {
                EXPECT_FALSE(std::filesystem::exists(output));
            }
        }
        EXPECT_GT(converted, 0);
    }
}

// The PDFs of the rendering corpus, through either PDF device, rasterised at 96 dpi, match the reference
// images there: the shared
// comparison script blurs both and counts pixels that differ by more than 20%; at most 1% may.
TEST(ConvertXPSFile, RenderingCorpusMatchesItsReferenceImages) {
    const std::filesystem::path corpus = CorpusFolder();
    const std::filesystem::path rendering = corpus / "rendering";
    const std::filesystem::path script = corpus / ".." / "tools" / "render-diff.sh";
    if (corpus.empty() || !std::filesystem::is_directory(rendering / "reference") ||
        !std::filesystem::exists(script))
        GTEST_SKIP() << "no rendering corpus";
    ScratchFolder folder;
    for (bool coreGraphics : {false, true}) {
        SCOPED_TRACE(coreGraphics ? "page-description device" : "cairo device");
        int compared = 0;
        for (const std::filesystem::path &package : CorpusPackages()) {
            if (package.parent_path() != rendering)
                continue;
            const std::string name = package.stem().string();
            SCOPED_TRACE(name);
            const std::string output = folder.File("out.pdf");
            XPStoPDFConversionSettings settings = Settings(package.string(), output);
            settings.useCoreGraphicsPDF = coreGraphics;
            const bool converted = ConvertQuietly(settings);
            ASSERT_TRUE(converted);
            const std::string report =
                RunCommand("bash '" + script.string() + "' '" + output + "' '" +
                           (rendering / "reference").string() + "' '" + name + "' 2>&1");
            const size_t at = report.find("worst_page_diff_pct=");
            ASSERT_NE(at, std::string::npos) << report;
            double worst = 100;
            std::from_chars(report.data() + at + 20, report.data() + report.size(), worst);
            EXPECT_LE(worst, 1.0) << report;
            EXPECT_EQ(report.find("missing"), std::string::npos) << report;
            ++compared;
        }
        EXPECT_GT(compared, 0);
    }
}
