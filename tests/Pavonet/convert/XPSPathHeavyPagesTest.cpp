// Pages of thousands of small fills, whose cairo calls the PDF road makes on a helper thread: every fill is
// drawn on its page, where and in the colour the page gives it.
#include "ConversionFixtures.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ConversionFixtures::Settings;

constexpr int kPages = 6;
constexpr int kColumns = 100;
constexpr int kRows = 60;
// Each square is 6 units a side in a cell of 8, the grid 8 units from the page's corner.
constexpr int kCell = 8;
constexpr int kOffset = 8;

RGB SquareColour(int page, int index) {
    return {static_cast<uint8_t>((index * 37 + page * 101) % 256), static_cast<uint8_t>((index * 11) % 256),
            static_cast<uint8_t>((index / kColumns * 23 + page * 59) % 256)};
}

std::string Hex(RGB c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// A page of kColumns x kRows squares inside a clipped canvas.
std::string PageContent(int page) {
    std::string content = R"(<Canvas Clip="M 0,0 L 816,0 816,1056 0,1056 Z">)";
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int x = kOffset + (i % kColumns) * kCell, y = kOffset + (i / kColumns) * kCell;
        content += "<Path Data=\"M " + std::to_string(x) + "," + std::to_string(y) +
                   " l 6,0 0,6 -6,0 Z\" Fill=\"#" + Hex(SquareColour(page, i)) + "\"/>";
    }
    return content + "</Canvas>";
}

class PathHeavyPages : public ConversionFixtures::DriverTest {
protected:
    void SetUp() override {
        XPSDocumentParts document;
        for (int page = 0; page < kPages; ++page)
            document.documents.emplace_back().pages.emplace_back(
                XPSPackageBuilder::FixedPage(XPSFlavor::XPS, PageContent(page)));
        XPSPackageBuilder::Package(document).WriteTo(m_Folder.File("in.xps"));
    }

    // Converts at 72 output units per inch, so that a page rasterised at 96 dpi shows a unit as a pixel.
    XPStoPDFConversionSettings OutputSettings() const {
        XPStoPDFConversionSettings settings = Settings(m_Folder.File("in.xps"), m_Folder.File("out.pdf"), 0);
        settings.resolution = 72;
        return settings;
    }
};

TEST_F(PathHeavyPages, EverySquareIsDrawnInItsColour) {
    XPStoPDFConversionSettings settings = OutputSettings();
    ASSERT_TRUE(Convert(settings)) << m_Printed;
    EXPECT_TRUE(QpdfCheckIsClean(m_Folder.File("out.pdf")));
    for (int page = 0; page < kPages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const Raster raster = Raster::Render(m_Folder.File("out.pdf"), page + 1);
        ASSERT_EQ(raster.Width(), 816);
        int wrong = 0;
        for (int i = 0; i < kColumns * kRows; ++i) {
            const int x = kOffset + (i % kColumns) * kCell + 3, y = kOffset + (i / kColumns) * kCell + 3;
            if (!Near(raster.At(x, y), SquareColour(page, i), 2) && ++wrong <= 5)
                ADD_FAILURE() << "square " << i << " at " << x << "," << y << ": " << raster.At(x, y)
                              << " instead of " << SquareColour(page, i);
            // The gap between the squares stays white.
            if (!Near(raster.At(x + 4, y + 4), kWhite, 2) && ++wrong <= 5)
                ADD_FAILURE() << "gap after square " << i << ": " << raster.At(x + 4, y + 4);
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
