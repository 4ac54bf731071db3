#include "ConversionFixtures.h"
#include "FileBytes.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "XPSPackageBuilder.h"

#include "convert/XPSConvert.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

void WritePackage(const std::string &path, const std::vector<Page> &pages) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (const Page &page : pages) {
        XPSPageParts &parts = fixed.pages.emplace_back(
            "<FixedPage xmlns=\"" + std::string(kNS) + "\" Width=\"" + page.width + "\" Height=\"" +
            page.height + "\" xml:lang=\"en-US\">" + page.content + "</FixedPage>");
        parts.width = page.width;
        parts.height = page.height;
    }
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
