// Images with a side longer than cairo draws (32,767 pixels) are drawn reduced on both PDF roads, alone and
// in tiles, and a warning names each; none is left out.
#include "ConversionFixtures.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "PNGBytes.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ConversionFixtures::Settings;

constexpr const char *kPart = "/Resources/wide.png";

// A point of the page (in page units, one pixel of the page rasterised at 96 dpi) and the colour it shows.
struct Probe {
    int x, y;
    RGB color;
};

struct WideCase {
    const char *label;
    uint32_t width, height;
    // Brush attributes beside the image source.
    const char *brush;
    std::vector<Probe> probes;
};

// The image is red in its first half and blue in its second, along its long side. Alone it fills the
// viewport 96,96 to 672,384; in tiles of 288 x 192 its cell is twice its size across its short side, so that
// each cell shows the image in one half and white in the other.
const WideCase kCases[] = {
    {"Wide",
     32768,
     2,
     R"(Viewbox="0,0,32768,2" ViewboxUnits="Absolute" Viewport="96,96,576,288" ViewportUnits="Absolute")",
     {{240, 240, kRed}, {528, 240, kBlue}, {720, 240, kWhite}, {240, 430, kWhite}}},
    {"Tall",
     2,
     40000,
     R"(Viewbox="0,0,2,40000" ViewboxUnits="Absolute" Viewport="96,96,576,288" ViewportUnits="Absolute")",
     {{384, 168, kRed}, {384, 312, kBlue}, {720, 240, kWhite}, {384, 430, kWhite}}},
    {"WideInTiles",
     32768,
     2,
     R"(TileMode="Tile" Viewbox="0,0,32768,4" ViewboxUnits="Absolute" Viewport="96,96,288,192" )"
     R"(ViewportUnits="Absolute")",
     {{168, 144, kRed},
      {312, 144, kBlue},
      {168, 240, kWhite},
      {312, 240, kWhite},
      {456, 336, kRed},
      {600, 336, kBlue},
      {456, 432, kWhite}}},
    {"TallInTiles",
     2,
     40000,
     R"(TileMode="Tile" Viewbox="0,0,4,40000" ViewboxUnits="Absolute" Viewport="96,96,288,192" )"
     R"(ViewportUnits="Absolute")",
     {{168, 144, kRed},
      {168, 240, kBlue},
      {312, 144, kWhite},
      {312, 240, kWhite},
      {456, 336, kRed},
      {456, 432, kBlue},
      {600, 336, kWhite}}},
};

void PrintTo(const WideCase &c, std::ostream *os) {
    *os << c.label;
}

std::string HalvedPNG(uint32_t width, uint32_t height) {
    return MakeColorPNG(width, height, [=](uint32_t x, uint32_t y) {
        const bool first = width >= height ? x < width / 2 : y < height / 2;
        return first ? 0xFF0000u : 0x0000FFu;
    });
}

class WideImage : public ConversionFixtures::DriverTest, public testing::WithParamInterface<WideCase> {
protected:
    void SetUp() override {
        const WideCase &c = GetParam();
        XPSDocumentParts document;
        document.documents.emplace_back().pages.emplace_back(XPSPackageBuilder::FixedPage(
            XPSFlavor::XPS, std::string(R"(<Path Data="M 96,96 L 672,96 672,480 96,480 Z"><Path.Fill>)") +
                                "<ImageBrush ImageSource=\"" + kPart + "\" " + c.brush +
                                "/></Path.Fill></Path>"));
        document.resources = {{kPart, HalvedPNG(c.width, c.height)}};
        XPSPackageBuilder::Package(document).WriteTo(m_Folder.File("in.xps"));
    }

    // Converts at 72 output units per inch, so that the page rasterised at 96 dpi shows one page unit as
    // one pixel.
    void ExpectTheImageIsDrawnReduced(bool pageDescription) {
        const WideCase &c = GetParam();
        XPStoPDFConversionSettings settings = Settings(m_Folder.File("in.xps"), m_Folder.File("out.pdf"), 0);
        settings.resolution = 72;
        settings.useCoreGraphicsPDF = pageDescription;
        ASSERT_TRUE(Convert(settings));
        EXPECT_TRUE(settings.imagesLeftOut.empty());
        const uint32_t factor = 2;
        const std::string warning =
            "warning: image '" + std::string(kPart) + "' is " + std::to_string(c.width) + " x " +
            std::to_string(c.height) +
            " pixels; cairo draws images of at most 32767 pixels a side, so it is drawn "
            "reduced to " +
            std::to_string(c.width / factor) + " x " + std::to_string(c.height / factor) + "\n";
        const size_t at = m_Printed.find(warning);
        EXPECT_NE(at, std::string::npos) << m_Printed;
        EXPECT_EQ(m_Printed.find(warning, at + 1), std::string::npos) << "warned twice: " << m_Printed;

        EXPECT_TRUE(QpdfCheckIsClean(m_Folder.File("out.pdf")));
        const Raster raster = Raster::Render(m_Folder.File("out.pdf"));
        ASSERT_EQ(raster.Width(), 816);
        for (const Probe &probe : c.probes)
            EXPECT_TRUE(Near(raster.At(probe.x, probe.y), probe.color, 24))
                << probe.x << "," << probe.y << ": " << raster.At(probe.x, probe.y) << " instead of "
                << probe.color;
    }
};

TEST_P(WideImage, IsDrawnReducedInThePDF) {
    ExpectTheImageIsDrawnReduced(false);
}

TEST_P(WideImage, IsDrawnReducedInThePageDescriptionPDF) {
    ExpectTheImageIsDrawnReduced(true);
}

INSTANTIATE_TEST_SUITE_P(Sides, WideImage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WideCase> &info) { return info.param.label; });

} // namespace
