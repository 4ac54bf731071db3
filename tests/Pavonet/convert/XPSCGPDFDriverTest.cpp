#include "ConversionFixtures.h"
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "PNGBytes.h"
#include "XPSPackageBuilder.h"

#include "convert/XPSConvert.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kNS = "http://schemas.microsoft.com/xps/2005/06";
// A black box at (10, 10)-(60, 40) and a red one below it at (10, 50)-(60, 80).
constexpr std::string_view kMarks = R"(<Path Data="M 10,10 L 60,10 60,40 10,40 Z" Fill="#FF000000"/>)"
                                    R"(<Path Data="M 10,50 L 60,50 60,80 10,80 Z" Fill="#FFFF0000"/>)";

struct Page {
    std::string width = "816";
    std::string height = "1056";
    std::string content = std::string(kMarks);
};

void WritePackage(const std::string &path, const std::vector<Page> &pages,
                  std::vector<std::pair<std::string, std::string>> resources = {}) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (const Page &page : pages) {
        XPSPageParts &parts = fixed.pages.emplace_back(
            "<FixedPage xmlns=\"" + std::string(kNS) + "\" Width=\"" + page.width + "\" Height=\"" +
            page.height + "\" xml:lang=\"en-US\">" + page.content + "</FixedPage>");
        parts.width = page.width;
        parts.height = page.height;
    }
    document.resources = std::move(resources);
    XPSPackageBuilder::Package(document).WriteTo(path);
}

std::vector<double> MediaBox(const QpdfView &view, size_t page) {
    std::vector<double> box;
    for (const nlohmann::json &value : view.Page(page).at("/MediaBox"))
        box.push_back(value.get<double>());
    return box;
}

class CGPDFDriver : public ConversionFixtures::DriverTest {
protected:
    XPStoPDFConversionSettings Settings() {
        XPStoPDFConversionSettings settings =
            ConversionFixtures::Settings(m_Folder.File("in.xps"), m_Folder.File("out.pdf"), kXPSConvertToPDF);
        settings.useCoreGraphicsPDF = true;
        return settings;
    }
};

} // namespace

TEST_F(CGPDFDriver, EveryPageIsWrittenWithItsMediaBoxWhateverTheRange) {
    WritePackage(m_Folder.File("in.xps"), {Page{}, Page{"400", "200"}, Page{}});
    XPStoPDFConversionSettings settings = Settings();
    settings.resolution = 72;
    settings.pageRangeType = kXPSSinglePage;
    settings.startPage = 2;
    std::vector<int64_t> reported;
    XProgressInfo progress;
    progress.progressContext = &reported;
    progress.progressCallback = [](void *context, int64_t page) {
        static_cast<std::vector<int64_t> *>(context)->push_back(page);
    };
    settings.progressInfo = &progress;
    ASSERT_TRUE(Convert(settings));
    const std::string out = m_Folder.File("out.pdf");
    EXPECT_TRUE(QpdfCheckIsClean(out));
    const QpdfView view(out);
    EXPECT_EQ(MediaBox(view, 0), (std::vector<double>{0, 0, 612, 792}));
    EXPECT_EQ(MediaBox(view, 1), (std::vector<double>{0, 0, 300, 150}));
    EXPECT_EQ(MediaBox(view, 2), (std::vector<double>{0, 0, 612, 792}));
    EXPECT_TRUE(reported.empty());
    // Each page shows its marks where the page has them: black above red, near the top.
    for (int page = 1; page <= 3; ++page) {
        const Raster raster = Raster::Render(out, page);
        EXPECT_TRUE(Near(raster.At(35, 25), kBlack)) << "page " << page << " " << raster.At(35, 25);
        EXPECT_TRUE(Near(raster.At(35, 65), kRed)) << "page " << page << " " << raster.At(35, 65);
        EXPECT_TRUE(Near(raster.At(35, 95), kWhite)) << "page " << page;
    }
}

// A page too large or of no size is written fitted, in its place, the content of a page made smaller drawn
// smaller, with a warning.
TEST_F(CGPDFDriver, PagesOfAnySizeAreWrittenFittedInTheirPlace) {
    struct Case {
        std::string side;
        double pdfSide;
    };
    // 10^7 units: beyond cairo's coordinates unless drawn scaled.
    const Case cases[] = {{"0", 3}, {"20000", 14400}, {"10000000", 14400}};
    for (const Case &c : cases) {
        for (const size_t odd : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(c.side + " on page " + std::to_string(odd + 1));
            std::vector<Page> pages(3);
            // The top-left quarter of the page black.
            const std::string half = std::to_string(std::stoi(c.side) / 2);
            pages[odd] = Page{c.side, c.side,
                              "<Path Data=\"M 0,0 L " + half + ",0 " + half + "," + half + " 0," + half +
                                  " Z\" Fill=\"#FF000000\"/>"};
            WritePackage(m_Folder.File("in.xps"), pages);
            XPStoPDFConversionSettings settings = Settings();
            ASSERT_TRUE(Convert(settings));
            EXPECT_NE(m_Printed.find("warning: page " + std::to_string(odd + 1) + " is "), std::string::npos)
                << m_Printed;
            const std::string out = m_Folder.File("out.pdf");
            EXPECT_TRUE(QpdfCheckIsClean(out));
            const QpdfView view(out);
            ASSERT_EQ(view.Resolve(view.Catalog().at("/Pages")).at("/Kids").size(), 3u);
            EXPECT_EQ(MediaBox(view, odd), (std::vector<double>{0, 0, c.pdfSide, c.pdfSide}));
            for (size_t i = 0; i < pages.size(); ++i) {
                if (i == odd)
                    continue;
                EXPECT_EQ(MediaBox(view, i), (std::vector<double>{0, 0, 816, 1056}));
                EXPECT_TRUE(Near(Raster::Render(out, int(i) + 1).At(35, 25), kBlack));
            }
            const Raster page = Raster::Render(out, int(odd) + 1, RasterTool::Splash, 1);
            ASSERT_GT(page.Width(), 0);
            if (c.pdfSide > 100) {
                EXPECT_EQ(page.At(page.Width() / 4, page.Height() / 4), kBlack);
                EXPECT_EQ(page.At(page.Width() * 3 / 4, page.Height() * 3 / 4), kWhite);
            }
        }
    }
}

// Visual brushes on a page drawn scaled down: their content is drawn in each tile, whether the visual is
// small (its tile is recorded a page height away from the page's flipped space) or as large as the area, and
// untiled, a visual of a few hundred units magnified hundreds of times.
TEST_F(CGPDFDriver, VisualBrushesAcrossAVeryLargePageAreDrawn) {
    struct Case {
        int side;
        int visualSide;
        bool tiled = true;
    };
    for (const Case c :
         {Case{10000000, 20}, Case{5000000, 0}, Case{1000000, 300, false}, Case{10000000, 300, false}}) {
        SCOPED_TRACE(std::to_string(c.side) + (c.tiled ? " tiled" : ""));
        // Two squares, at 5% to 30% and 60% to 90% of each side, tiled in quarters by a red visual or filled
        // by it.
        std::string content;
        for (const auto &[from, to] : {std::pair{5, 30}, std::pair{60, 90}}) {
            const std::string x0 = std::to_string(c.side / 100 * from),
                              x1 = std::to_string(c.side / 100 * to);
            const int side = c.side / 100 * (to - from);
            const std::string visual = std::to_string(c.visualSide ? c.visualSide : side);
            content += "<Path Data=\"M " + x0 + "," + x0 + " L " + x1 + "," + x0 + " " + x1 + "," + x1 + " " +
                       x0 + "," + x1 + " Z\"><Path.Fill><VisualBrush TileMode=\"" +
                       (c.tiled ? "Tile" : "None") + "\" Viewbox=\"0,0," + visual + "," + visual +
                       "\" ViewboxUnits=\"Absolute\" Viewport=\"" + x0 + "," + x0 + "," +
                       std::to_string(c.tiled ? side / 2 : side) + "," +
                       std::to_string(c.tiled ? side / 2 : side) +
                       "\" ViewportUnits=\"Absolute\"><VisualBrush.Visual><Path Data=\"M 0,0 L " + visual +
                       ",0 " + visual + "," + visual + " 0," + visual +
                       " Z\" Fill=\"#FFFF0000\"/></VisualBrush.Visual></VisualBrush></Path.Fill></Path>";
        }
        const std::string side = std::to_string(c.side);
        WritePackage(m_Folder.File("in.xps"), {Page{side, side, content}});
        XPStoPDFConversionSettings settings = Settings();
        ASSERT_TRUE(Convert(settings));
        const std::string out = m_Folder.File("out.pdf");
        EXPECT_TRUE(QpdfCheckIsClean(out));
        // At 2 dpi the page is 400 pixels a side: the squares cover 20 to 120 and 240 to 360 of each side,
        // red but for the seams between tiles.
        const Raster raster = Raster::Render(out, 1, RasterTool::Splash, 2);
        ASSERT_EQ(raster.Width(), 400);
        EXPECT_GT(raster.Count(24, 24, 116, 116, kRed, 12), 90 * 90);
        EXPECT_GT(raster.Count(244, 244, 356, 356, kRed, 12), 110 * 110);
        EXPECT_EQ(raster.Count(124, 124, 236, 236, kWhite), 112 * 112);
    }
}

TEST_F(CGPDFDriver, APageThatFailsLeavesTheEarlierPagesInAClosedFile) {
    WritePackage(m_Folder.File("in.xps"),
                 {Page{}, Page{"816", "1056", "<Path Data=\"M 0,0 L 5,5\""}, Page{}});
    XPStoPDFConversionSettings settings = Settings();
    ASSERT_TRUE(Convert(settings));
    const std::string out = m_Folder.File("out.pdf");
    EXPECT_TRUE(QpdfCheckIsClean(out));
    EXPECT_EQ(QpdfView(out).Page(0).at("/MediaBox").size(), 4u);
    const std::string info = RunCommand("pdfinfo '" + out + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
    EXPECT_TRUE(Near(Raster::Render(out, 1).At(35, 25), kBlack));
}

TEST_F(CGPDFDriver, AFirstPageThatFailsLeavesNoFile) {
    WritePackage(m_Folder.File("in.xps"),
                 {Page{"816", "1056",
                       "<Canvas><Canvas.Resources><ResourceDictionary Source=\"/missing.dict\"/>"
                       "</Canvas.Resources></Canvas>"}});
    XPStoPDFConversionSettings settings = Settings();
    EXPECT_FALSE(Convert(settings));
    EXPECT_EQ(ConversionFixtures::FileNames(m_Folder.Path()), std::vector<std::string>{"in.xps"});
}

TEST_F(CGPDFDriver, DestinationThatIsTheSourceIsRefusedAndKept) {
    WritePackage(m_Folder.File("in.xps"), {Page{}});
    const std::string before = ReadFileBytes(m_Folder.File("in.xps"));
    XPStoPDFConversionSettings settings = Settings();
    settings.destinationURL = settings.sourceURL;
    EXPECT_FALSE(Convert(settings));
    EXPECT_EQ(ReadFileBytes(m_Folder.File("in.xps")), before);
    EXPECT_EQ(ConversionFixtures::FileNames(m_Folder.Path()), std::vector<std::string>{"in.xps"});
}

TEST_F(CGPDFDriver, SaveCountIsPrintedAsThePagesAreDrawn) {
    WritePackage(m_Folder.File("in.xps"), {Page{}});
    XPStoPDFConversionSettings settings = Settings();
    ASSERT_TRUE(Convert(settings));
    // The page's clip saves first; each path saves and restores once inside it.
    EXPECT_EQ(m_Printed, "save count 1 \nsave count 2 \nActual count 2 \nsave count 2 \nActual count 2 \n");
}

// An image brush tiled over a box, the unit viewport mapped onto the box by the brush transform.
std::string TiledImageBrush(const std::string &element, const std::string &source) {
    return "<" + element + "><ImageBrush ImageSource=\"" + source +
           "\" Viewbox=\"0,0,8,1\" ViewboxUnits=\"Absolute\" Viewport=\"0,0,1,1\" ViewportUnits=\"Absolute\" "
           "TileMode=\"Tile\"><ImageBrush.Transform><MatrixTransform Matrix=\"100,0,0,50,20,20\"/>"
           "</ImageBrush.Transform></ImageBrush></" +
           element + ">";
}

TEST_F(CGPDFDriver, ImageMaskedByATiledImageShowsWhereTheMaskIsOpaque) {
    // Mask: left half opaque, right half clear. Content: red. Drawn as is and inside a canvas that scales.
    Bytes maskRow{0}, redRow{0};
    for (int x = 0; x < 8; ++x) {
        maskRow.insert(maskRow.end(), {0, 0, 0, uint8_t(x < 4 ? 255 : 0)});
        redRow.insert(redRow.end(), {255, 0, 0});
    }
    const Bytes mask = SimplePNG(8, 1, 8, 6, maskRow);
    const Bytes red = SimplePNG(8, 1, 8, 2, redRow);
    const std::string box = "M 20,20 L 120,20 120,70 20,70 Z";
    const std::string path = "<Path Data=\"" + box + "\" Clip=\"" + box + "\">" +
                             TiledImageBrush("Path.OpacityMask", "/Resources/mask.png") +
                             TiledImageBrush("Path.Fill", "/Resources/red.png") + "</Path>";
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        const std::string factor = std::to_string(scale);
        WritePackage(
            m_Folder.File("in.xps"),
            {Page{"816", "1056",
                  "<Canvas RenderTransform=\"" + factor + ",0,0," + factor + ",0,0\">" + path + "</Canvas>"}},
            {{"/Resources/mask.png", std::string(mask.begin(), mask.end())},
             {"/Resources/red.png", std::string(red.begin(), red.end())}});
        XPStoPDFConversionSettings settings = Settings();
        ASSERT_TRUE(Convert(settings));
        const std::string out = m_Folder.File("out.pdf");
        EXPECT_TRUE(QpdfCheckIsClean(out));
        const Raster raster = Raster::Render(out);
        const auto at = [&](double x, double y) { return raster.At(int(x * scale), int(y * scale)); };
        EXPECT_TRUE(Near(at(45, 45), kRed, 40)) << at(45, 45);
        EXPECT_TRUE(Near(at(95, 45), kWhite, 40)) << at(95, 45);
        EXPECT_TRUE(Near(at(150, 45), kWhite)) << at(150, 45);
        EXPECT_GT(raster.Count(0, 0, 300, 300, kRed, 40), int(40 * 45 * scale * scale));
    }
}

namespace {

// Runs the conversion in a child process: its exit code (0 when it converted), or 128 plus the signal that
// ended it.
int ConvertInChild(XPStoPDFConversionSettings settings) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(ConvertXPSFile(&settings, nullptr) ? 0 : 1);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A brush of a 4 x 20000 viewbox (20000 x 4 along x) tiled in cells of 20 x 30 units (30 x 20): its content
// squeezed about 900 times along that axis at 72 output units per inch and 670 times at 96.
std::string SqueezedTileBrush(bool alongX, bool image, const std::string &mode) {
    const std::string viewbox = alongX ? "0,0,20000,4" : "0,0,4,20000";
    const std::string viewport = alongX ? "0,0,30,20" : "0,0,20,30";
    const std::string units = "\" Viewbox=\"" + viewbox + "\" ViewboxUnits=\"Absolute\" Viewport=\"" +
                              viewport + "\" ViewportUnits=\"Absolute\"";
    if (image)
        return "<ImageBrush ImageSource=\"/Resources/" + std::string(alongX ? "wide" : "tall") +
               ".png\" TileMode=\"" + mode + units + "/>";
    // Red over the first half of the cell's short side and the first half of its long one, blue over the
    // second halves.
    const std::string red = alongX ? "M 0,0 L 10000,0 10000,2 0,2 Z" : "M 0,0 L 2,0 2,10000 0,10000 Z";
    const std::string blue =
        alongX ? "M 10000,2 L 20000,2 20000,4 10000,4 Z" : "M 2,10000 L 4,10000 4,20000 2,20000 Z";
    return "<VisualBrush TileMode=\"" + mode + units + "><VisualBrush.Visual><Canvas><Path Data=\"" + red +
           "\" Fill=\"#FFFF0000\"/><Path Data=\"" + blue +
           "\" Fill=\"#FF0000FF\"/></Canvas></VisualBrush.Visual></VisualBrush>";
}

// Image pixels in four quadrants of different colours, so that a cell out of place or mirrored shows.
std::string QuadrantPNG(uint32_t width, uint32_t height) {
    return MakeColorPNG(width, height, [width, height](uint32_t x, uint32_t y) {
        if (y < height / 2)
            return x < width / 2 ? 0xFF0000u : 0x00A000u;
        return x < width / 2 ? 0x0000FFu : 0xFFC800u;
    });
}

} // namespace

// Tiles whose content is squeezed hundreds of times along one axis, once drawn into recordings that cairo
// aborted on replaying, are drawn where the default road draws them.
TEST_F(CGPDFDriver, TilesSqueezedFarAlongOneAxisLookAsOnTheDefaultRoad) {
    std::vector<std::string> labels;
    std::vector<Page> pages;
    for (const bool alongX : {false, true}) {
        for (const bool image : {true, false}) {
            for (const char *mode : {"Tile", "FlipX", "FlipY", "FlipXY"}) {
                labels.push_back(std::string(alongX ? "x " : "y ") + (image ? "image " : "visual ") + mode);
                pages.push_back(Page{"200", "200",
                                     "<Path Data=\"M 10,10 L 190,10 190,190 10,190 Z\"><Path.Fill>" +
                                         SqueezedTileBrush(alongX, image, mode) + "</Path.Fill></Path>"});
            }
        }
    }
    WritePackage(
        m_Folder.File("in.xps"), pages,
        {{"/Resources/tall.png", QuadrantPNG(4, 20000)}, {"/Resources/wide.png", QuadrantPNG(20000, 4)}});
    for (const int resolution : {72, 96}) {
        SCOPED_TRACE(resolution);
        XPStoPDFConversionSettings settings = Settings();
        settings.resolution = resolution;
        settings.destinationURL = m_Folder.File("default.pdf");
        settings.useCoreGraphicsPDF = false;
        ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
        settings.destinationURL = m_Folder.File("cg.pdf");
        settings.useCoreGraphicsPDF = true;
        ASSERT_EQ(ConvertInChild(settings), 0);
        EXPECT_TRUE(QpdfCheckIsClean(m_Folder.File("cg.pdf")));
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(labels[i]);
            // At 96 dpi one cell is 20 to 40 pixels along each side.
            const Raster reference =
                Raster::Render(m_Folder.File("default.pdf"), int(i) + 1, RasterTool::Cairo, 96);
            const Raster raster = Raster::Render(m_Folder.File("cg.pdf"), int(i) + 1, RasterTool::Cairo, 96);
            ASSERT_GE(reference.Width(), 200);
            ASSERT_EQ(raster.Width(), reference.Width());
            ASSERT_EQ(raster.Height(), reference.Height());
            // Painted pixels two pixels or more away from the edges of cells and colours, where the roads
            // smooth and place by fractions of a pixel differently, show the same colour.
            int flat = 0, different = 0;
            for (int y = 2; y + 2 < reference.Height(); ++y) {
                for (int x = 2; x + 2 < reference.Width(); ++x) {
                    const RGB color = reference.At(x, y);
                    bool isFlat = color != kWhite;
                    for (int dy = -2; dy <= 2 && isFlat; ++dy)
                        for (int dx = -2; dx <= 2 && isFlat; ++dx)
                            isFlat = Near(reference.At(x + dx, y + dy), color, 24);
                    if (!isFlat)
                        continue;
                    ++flat;
                    different += Near(raster.At(x, y), color, 60) ? 0 : 1;
                }
            }
            EXPECT_GT(flat, reference.Width() * reference.Height() / 8);
            EXPECT_LE(different, flat / 100) << different << " of " << flat;
        }
    }
}
