// Tiled brushes under shearing and rotating transforms: the PDF, rasterised by poppler, shows the tiles
// where the raster road draws them, in every tile mode.
#include "PDFRaster.h"
#include "PDFTools.h"
#include "PNGBytes.h"
#include "RenderFixtures.h"
#include "ScratchFolder.h"
#include "convert/XPSConvert.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSDocumentInternal.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPageWidth = 400;
constexpr int kPageHeight = 260;
// The brush fills the page but for a margin of this many pixels.
constexpr int kMargin = 10;

// 20 x 20 pixels in four quadrants of different colours, so that a tile out of place or mirrored the
// wrong way shows.
std::string QuadrantPNG() {
    return MakeColorPNG(20, 20, [](uint32_t x, uint32_t y) {
        if (y < 10)
            return x < 10 ? 0xFF0000u : 0x00A000u;
        return x < 10 ? 0x0000FFu : 0xFFC800u;
    });
}

std::string ImageBrush(const std::string &mode, const std::string &transform,
                       const std::string &viewbox = "0,0,20,20") {
    return "<ImageBrush ImageSource=\"/Resources/quadrants.png\" TileMode=\"" + mode + "\" Viewbox=\"" +
           viewbox +
           "\" ViewboxUnits=\"Absolute\" Viewport=\"0,0,40,30\" ViewportUnits=\"Absolute\" "
           "Transform=\"" +
           transform + "\"/>";
}

// The same quadrants drawn by a visual whose cell is not a whole number of units.
std::string VisualBrush(const std::string &mode, const std::string &transform) {
    std::string visual = "<Canvas>";
    const char *colors[] = {"#FFFF0000", "#FF00A000", "#FF0000FF", "#FFFFC800"};
    for (int i = 0; i < 4; ++i) {
        const std::string x0 = i % 2 ? "5.25" : "0", x1 = i % 2 ? "10.5" : "5.25";
        const std::string y0 = i / 2 ? "5.25" : "0", y1 = i / 2 ? "10.5" : "5.25";
        visual += "<Path Data=\"M " + x0 + "," + y0 + " L " + x1 + "," + y0 + " " + x1 + "," + y1 + " " + x0 +
                  "," + y1 + " Z\" Fill=\"" + colors[i] + "\"/>";
    }
    visual += "</Canvas>";
    return "<VisualBrush TileMode=\"" + mode +
           "\" Viewbox=\"0,0,10.5,10.5\" ViewboxUnits=\"Absolute\" "
           "Viewport=\"0,0,31,23\" ViewportUnits=\"Absolute\" Transform=\"" +
           transform + "\"><VisualBrush.Visual>" + visual + "</VisualBrush.Visual></VisualBrush>";
}

std::string FilledPage(const std::string &brush) {
    const std::string x0 = std::to_string(kMargin), x1 = std::to_string(kPageWidth - kMargin);
    const std::string y0 = std::to_string(kMargin), y1 = std::to_string(kPageHeight - kMargin);
    return RenderFixtures::Page(
        "<Path Data=\"M " + x0 + "," + y0 + " L " + x1 + "," + y0 + " " + x1 + "," + y1 + " " + x0 + "," +
            y1 + " Z\"><Path.Fill>" + brush + "</Path.Fill></Path>",
        "Width=\"" + std::to_string(kPageWidth) + "\" Height=\"" + std::to_string(kPageHeight) + "\"");
}

RGB RoadPixel(const XPixelMap &map, int x, int y) {
    const uint8_t *p = map.m_Samples + (int64_t{y} * map.m_Width + x) * map.m_Channels;
    return {p[0], p[1], p[2]};
}

// Pixels inside the brush whose 5 x 5 neighbourhood on the raster road is of one colour (away from the
// edges of quadrants and cells, where antialiasing and image smoothing differ), and how many of them the
// PDF shows in another colour.
struct Comparison {
    int flat = 0;
    int different = 0;
};

Comparison Compare(const Raster &pdf, const XPixelMap &road) {
    Comparison result;
    for (int y = kMargin + 2; y < kPageHeight - kMargin - 2; ++y) {
        for (int x = kMargin + 2; x < kPageWidth - kMargin - 2; ++x) {
            const RGB color = RoadPixel(road, x, y);
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    flat = Near(RoadPixel(road, x + dx, y + dy), color, 24);
            if (!flat)
                continue;
            ++result.flat;
            if (!Near(pdf.At(x, y), color, 60))
                ++result.different;
        }
    }
    return result;
}

} // namespace

TEST(ConvertXPSFile, TiledBrushesUnderShearAndRotationMatchTheRasterRoad) {
    struct Case {
        std::string label;
        std::string brush;
    };
    std::vector<Case> cases;
    const std::pair<const char *, const char *> transforms[] = {
        {"shear", "1,0,0.5,1,15,20"}, {"rotation and shear", "0.8,0.5,-0.3,0.9,120,10"}};
    for (const auto &[name, transform] : transforms) {
        for (const char *mode : {"Tile", "FlipX", "FlipY", "FlipXY"}) {
            cases.push_back({std::string(name) + " image " + mode, ImageBrush(mode, transform)});
            cases.push_back({std::string(name) + " visual " + mode, VisualBrush(mode, transform)});
        }
        // An image that fills only part of its cell.
        cases.push_back(
            {std::string(name) + " image in a larger viewbox", ImageBrush("Tile", transform, "0,0,30,25")});
    }
    std::vector<RenderFixtures::PageFixture> pages;
    for (const Case &c : cases)
        pages.push_back({FilledPage(c.brush), {}});
    const ZipArchive archive =
        RenderFixtures::BuildPackage(pages, {{"/Resources/quadrants.png", QuadrantPNG()}});

    ScratchFolder folder;
    archive.WriteTo(folder.File("in.xps"));
    XPStoPDFConversionSettings settings;
    settings.sourceURL = folder.File("in.xps");
    settings.destinationURL = folder.File("out.pdf");
    // 72 output units per inch: poppler's 96 dpi gives the raster road's pixels.
    settings.resolution = 72;
    ASSERT_TRUE(ConvertXPSFile(&settings, nullptr));
    EXPECT_TRUE(QpdfCheckIsClean(folder.File("out.pdf")));

    auto doc = RenderFixtures::OpenArchive(archive);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        XPSPage &page = GetXPSPage(doc->document, static_cast<int32_t>(i));
        const XPixelMapPtr road = RenderXPSPageToPixmap(page, doc->document.fontCache, doc->fontLibrary,
                                                        doc->document, doc->linkCursor, 0, 0, 1, false);
        const Raster pdf = Raster::Render(folder.File("out.pdf"), static_cast<int>(i) + 1);
        ASSERT_EQ(road->m_Width, kPageWidth);
        ASSERT_EQ(pdf.Width(), kPageWidth);
        ASSERT_EQ(pdf.Height(), kPageHeight);
        const Comparison comparison = Compare(pdf, *road);
        EXPECT_GT(comparison.flat, kPageWidth * kPageHeight / 8);
        EXPECT_LE(comparison.different, comparison.flat / 200)
            << comparison.different << " of " << comparison.flat;
    }
}
