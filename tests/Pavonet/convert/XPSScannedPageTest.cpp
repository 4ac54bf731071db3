// A Letter page that holds one 600-dpi scan, as a gray PNG, a Group 4 TIFF and a gray JPEG: the scan shows
// on every road (PDF through cairo, the page-description PDF, page images) and Extract Images writes it,
// each pixel of the page as the scan has it.
#include "ConversionFixtures.h"
#include "FileBytes.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "ScanFixtures.h"
#include "convert/XPSConvertInternal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using ConversionFixtures::Settings;
using Scan = ScanFixture;

// Page units (and pixels at 96 dpi) of one scan block.
constexpr int kBlockUnits = 96;
// JPEG coding and block averaging blur the edges; block centres stay near black or white.
constexpr int kTolerance = 48;

struct ScanCase {
    const char *label;
    const char *part;
    std::function<Bytes()> make;
};

const ScanCase kCases[] = {
    {"GrayPNG", "/Resources/scan.png", &Scan::GrayPNG},
    {"Group4TIFF", "/Resources/scan.tif", &Scan::Group4TIFF},
    {"GrayJPEG", "/Resources/scan.jpg", &Scan::GrayJPEG},
};

void PrintTo(const ScanCase &c, std::ostream *os) {
    *os << c.label;
}

// The scan's whole blocks (8 x 11 of them) looked up on a picture of the page that shows one block as
// `block` pixels.
void ExpectBlocks(const std::function<RGB(int x, int y)> &at, double block) {
    for (int by = 0; by < Scan::kHeight / Scan::kBlock; ++by)
        for (int bx = 0; bx < Scan::kWidth / Scan::kBlock; ++bx) {
            const RGB expected = Scan::BlockIsBlack(bx, by) ? kBlack : kWhite;
            const RGB shown = at(static_cast<int>((bx + 0.5) * block), static_cast<int>((by + 0.5) * block));
            EXPECT_TRUE(Near(shown, expected, kTolerance))
                << "block " << bx << "," << by << ": " << shown << " instead of " << expected;
        }
}

class ScannedPage : public testing::TestWithParam<ScanCase> {
protected:
    void SetUp() override {
        const ScanCase &c = GetParam();
        ScanFixture::WritePackage(m_Folder.File("in.xps"), c.part, c.make());
    }

    // Converts the page to PDF at 72 output units per inch, so that the page rasterised at 96 dpi shows one
    // XPS unit as one pixel; nothing may be left out.
    void ExpectPDFShowsTheScan(bool pageDescription) {
        XPStoPDFConversionSettings settings = Settings(m_Folder.File("in.xps"), m_Folder.File("out.pdf"), 0);
        settings.resolution = 72;
        settings.useCoreGraphicsPDF = pageDescription;
        ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
        EXPECT_TRUE(settings.imagesLeftOut.empty());
        EXPECT_TRUE(QpdfCheckIsClean(m_Folder.File("out.pdf")));
        const Raster raster = Raster::Render(m_Folder.File("out.pdf"));
        ASSERT_EQ(raster.Width(), 816);
        ExpectBlocks([&](int x, int y) { return raster.At(x, y); }, kBlockUnits);
    }

    ScratchFolder m_Folder;
};

TEST_P(ScannedPage, ShowsInThePDF) {
    ExpectPDFShowsTheScan(false);
}

TEST_P(ScannedPage, ShowsInThePageDescriptionPDF) {
    ExpectPDFShowsTheScan(true);
}

TEST_P(ScannedPage, ShowsInThePageImage) {
    const fs::path images = m_Folder.File("images");
    fs::create_directory(images);
    ASSERT_TRUE(ExportXPSPagesAsJPEG(m_Folder.File("in.xps"), images));
    const fs::path page = images / "in  1.JPEG";
    ASSERT_TRUE(fs::exists(page));
    const std::string bytes = ReadFileBytes(page);
    int components = 0;
    const Bytes samples = ReadJPEGWithLibjpeg(Bytes(bytes.begin(), bytes.end()), components);
    ASSERT_EQ(components, 3);
    ASSERT_EQ(samples.size(), size_t{816} * 1056 * 3);
    ExpectBlocks(
        [&](int x, int y) {
            const uint8_t *p = samples.data() + (size_t(y) * 816 + x) * 3;
            return RGB{p[0], p[1], p[2]};
        },
        kBlockUnits);
}

TEST_P(ScannedPage, IsWrittenByExtractImages) {
    const fs::path images = m_Folder.File("extracted");
    fs::create_directory(images);
    XPStoPDFConversionSettings settings = Settings(m_Folder.File("in.xps"), images, kXPSExtractPNGImages);
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(settings.imagesLeftOut.empty());
    const fs::path written = images / "in_Page1_1.png";
    ASSERT_TRUE(fs::exists(written));
    const std::string bytes = ReadFileBytes(written);
    int width = 0;
    int height = 0;
    const Bytes rgba = ReadPNGWithLibpng(Bytes(bytes.begin(), bytes.end()), width, height);
    // Reduced or not, the image keeps the scan's shape.
    ASSERT_GT(width, 0);
    EXPECT_NEAR(double(height) / width, double(Scan::kHeight) / Scan::kWidth, 0.01);
    ExpectBlocks(
        [&](int x, int y) {
            const uint8_t *p = rgba.data() + (size_t(y) * width + x) * 4;
            return RGB{p[0], p[1], p[2]};
        },
        double(Scan::kBlock) * width / Scan::kWidth);
}

INSTANTIATE_TEST_SUITE_P(Formats, ScannedPage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScanCase> &info) { return info.param.label; });

} // namespace

// An image beyond what the decoders take at all (more than 2^30 pixels) is left out, and the conversion
// says so: a warning names the part once, and the settings list it.
TEST(ScannedPageBeyondTheBudget, IsNamedInAWarningAndInTheSettings) {
    const Bytes huge = PNGFile({PNGChunk("IHDR", PNGHeaderData(1u << 16, 1u << 15, 1, 0)),
                                PNGChunk("IDAT", ZlibCompress(Bytes(4096, 0))), PNGChunk("IEND", {})});
    ScratchFolder folder;
    ScanFixture::WritePackage(folder.File("in.xps"), "/Resources/huge.png", huge);
    XPStoPDFConversionSettings settings = Settings(folder.File("in.xps"), folder.File("out.pdf"), 0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(settings.imagesLeftOut, std::vector<std::string>{"/Resources/huge.png"});
    EXPECT_EQ(printed,
              "warning: image '/Resources/huge.png' left out: it has more pixels than can be decoded\n");
}
