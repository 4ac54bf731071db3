#include "ConversionFixtures.h"
#include "FileBytes.h"
#include "RenderFixtures.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"
#include "XRecordingDrawingContext.h"
#include "convert/XPSConvertInternal.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// A document of `pages` pages of `width` x `height`, each with a red box at (100, 200)-(300, 260).
std::unique_ptr<RenderFixtures::Document> RedBoxDocument(int pages, std::string_view width = "816",
                                                         std::string_view height = "1056") {
    std::vector<RenderFixtures::PageFixture> fixtures;
    for (int i = 0; i < pages; ++i)
        fixtures.push_back({RenderFixtures::Page(R"(<Path Data="M 100,200 L 300,200 300,260 100,260 Z" )"
                                                 R"(Fill="#FFFF0000"/>)",
                                                 "Width=\"" + std::string(width) + "\" Height=\"" +
                                                     std::string(height) + "\""),
                            {}});
    return RenderFixtures::Open(fixtures);
}

XPixelMapPtr RenderPage(RenderFixtures::Document &doc, double boxWidth, double boxHeight, double scale,
                        bool fit) {
    XPSPage &page = GetXPSPage(doc.document, 0);
    return RenderXPSPageToPixmap(page, doc.document.fontCache, doc.fontLibrary, doc.document, doc.linkCursor,
                                 boxWidth, boxHeight, scale, fit);
}

// Width x height from a baseline or progressive JPEG file's frame header.
std::string JPEGSize(const std::string &path) {
    const std::string bytes = ReadFileBytes(path);
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    for (size_t at = 2; at + 9 <= bytes.size() && byte(at) == 0xFF;) {
        const uint8_t marker = byte(at + 1);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            return std::to_string(byte(at + 7) << 8 | byte(at + 8)) + "x" +
                   std::to_string(byte(at + 5) << 8 | byte(at + 6));
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
    }
    return "no frame";
}

const uint8_t *Pixel(const XPixelMap &map, int x, int y) {
    return map.m_Samples + (int64_t{y} * map.m_Width + x) * map.m_Channels;
}

} // namespace

TEST(RenderXPSPageToPixmap, IsThePageSizeWhiteWhereNothingIsDrawn) {
    auto doc = RedBoxDocument(1);
    const XPixelMapPtr map = RenderPage(*doc, 0, 0, 1, false);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_Width, 816);
    EXPECT_EQ(map->m_Height, 1056);
    EXPECT_EQ(map->m_Channels, 4);
    EXPECT_EQ(map->m_XResolution, 96);
    const uint8_t *white = Pixel(*map, 50, 50);
    EXPECT_EQ((std::vector<int>{white[0], white[1], white[2], white[3]}),
              (std::vector<int>{255, 255, 255, 255}));
    const uint8_t *red = Pixel(*map, 200, 230);
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2], red[3]}), (std::vector<int>{255, 0, 0, 255}));
}

TEST(RenderXPSPageToPixmap, SizeFollowsResolutionScaleAndFit) {
    struct Case {
        double resolution, boxWidth, boxHeight, scale;
        bool fit;
        int width, height;
        int redX, redY; // a pixel of the red box
    };
    const Case cases[] = {
        {96, 0, 0, 0.5, false, 408, 528, 100, 115},
        {192, 0, 0, 1, false, 1632, 2112, 400, 460},
        // Fitted: the page is scaled by min(400 / 816, 400 / 1056), each side to whole pixels.
        {96, 400, 400, 1, true, 309, 400, 76, 87},
        {96, 400, 400, 2, true, 618, 800, 152, 174},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        auto doc = RedBoxDocument(1);
        doc->document.resolution = c.resolution;
        const XPixelMapPtr map = RenderPage(*doc, c.boxWidth, c.boxHeight, c.scale, c.fit);
        EXPECT_EQ(map->m_Width, c.width);
        EXPECT_EQ(map->m_Height, c.height);
        EXPECT_EQ(Pixel(*map, c.redX, c.redY)[1], 0);
        EXPECT_EQ(Pixel(*map, c.width - 2, c.height - 2)[1], 255);
    }
}

// A page of any size gets a map: too large, it is drawn scaled down whole into the pixel budget; of no size,
// it is one white pixel; each with a warning.
TEST(RenderXPSPageToPixmap, PagesOfAnySizeAreDrawnWithinThePixelBudget) {
    struct Case {
        std::string width, height;
        int mapWidth, mapHeight;
        std::string warning;
    };
    const Case cases[] = {
        // The right half red: scaled by 2^20 / 10^7, the red half stays the right half.
        {"10000000", "100", 1 << 20, 10, "warning: page 1 is 1e+07 x 100 pixels;"},
        {"0", "0", 1, 1, "warning: page 1 is 0 x 0 pixels;"},
        {"0.0001", "0.0001", 1, 1, "warning: page 1 is 0 x 0 pixels;"},
        {"0", "300", 1, 300, "warning: page 1 is 0 x 300 pixels;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width + " x " + c.height);
        auto doc = RenderFixtures::Open(
            {{RenderFixtures::Page(R"(<Path Data="M 5000000,0 L 10000000,0 10000000,300 5000000,300 Z" )"
                                   R"(Fill="#FFFF0000"/>)",
                                   "Width=\"" + c.width + "\" Height=\"" + c.height + "\""),
              {}}});
        testing::internal::CaptureStdout();
        const XPixelMapPtr map = RenderPage(*doc, 0, 0, 1, false);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(map);
        EXPECT_EQ(map->m_Width, c.mapWidth);
        EXPECT_EQ(map->m_Height, c.mapHeight);
        EXPECT_TRUE(printed.starts_with(c.warning)) << printed;
        EXPECT_EQ(Pixel(*map, 0, 0)[1], 255);
        if (c.mapWidth > 2) {
            EXPECT_EQ(Pixel(*map, c.mapWidth / 4, c.mapHeight / 2)[1], 255);
            const uint8_t *red = Pixel(*map, c.mapWidth * 3 / 4, c.mapHeight / 2);
            EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
        }
    }
}

// Fitted into a box, a page of no size is one pixel, not a division by nothing.
TEST(RenderXPSPageToPixmap, FittedPagesOfNoSizeAreOnePixel) {
    for (const char *side : {"0", "0.0001"}) {
        auto doc = RedBoxDocument(1, side, side);
        testing::internal::CaptureStdout();
        const XPixelMapPtr map = RenderPage(*doc, 256, 256, 1, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(map);
        EXPECT_EQ(map->m_Width, 1);
        EXPECT_EQ(map->m_Height, 1);
    }
}

TEST(ExportXPSPagesAsJPEG, WritesTheFirst24PagesNamedByTheirNumber) {
    ScratchFolder folder;
    XPSPackageBuilder::Package(XPSPackageBuilder::SamePages(
                                   XPSFlavor::XPS, 30,
                                   R"(<Path Data="M 100,200 L 300,200 300,260 100,260 Z" Fill="#FFFF0000"/>)",
                                   "200", "300"))
        .WriteTo(folder.File("doc.xps"));
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    EXPECT_TRUE(ExportXPSPagesAsJPEG(folder.File("doc.xps"), out));
    Lines expected;
    for (int n = 1; n <= 24; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "doc%3d.JPEG", n);
        expected.push_back(name);
    }
    EXPECT_EQ(ConversionFixtures::FileNames(out), expected);
    // Unfitted at scale 1: the page's own size, red where the box is.
    EXPECT_EQ(RunCommand("identify -format '%m %wx%h' '" + out + "/doc 24.JPEG'"), "JPEG 200x300");
    const std::string red =
        RunCommand("convert '" + out + "/doc  1.JPEG' -format '%[pixel:p{150,230}]' info:");
    EXPECT_TRUE(red == "srgb(254,0,0)" || red == "srgb(255,0,0)" || red == "red") << red;
}

// A page longer than a JPEG file holds is written scaled down to fit one, and the pages after it follow.
TEST(ExportXPSPagesAsJPEG, APageLongerThanAJPEGHoldsIsWrittenScaledDown) {
    ScratchFolder folder;
    XPSDocumentParts parts = XPSPackageBuilder::SamePages(
        XPSFlavor::XPS, 3, R"(<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#FF000000"/>)", "20", "30");
    parts.documents[0].pages[1] = XPSPageParts(XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS, R"(<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#FF000000"/>)", "10000000", "1000"));
    parts.documents[0].pages[1].width = "10000000";
    parts.documents[0].pages[1].height = "1000";
    XPSPackageBuilder::Package(parts).WriteTo(folder.File("doc.xps"));
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ExportXPSPagesAsJPEG(folder.File("doc.xps"), out));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("warning: page 2 is 1e+07 x 1000 pixels;"), std::string::npos) << printed;
    EXPECT_EQ(ConversionFixtures::FileNames(out), (Lines{"doc  1.JPEG", "doc  2.JPEG", "doc  3.JPEG"}));
    EXPECT_EQ(JPEGSize(out + "/doc  1.JPEG"), "20x30");
    EXPECT_EQ(JPEGSize(out + "/doc  2.JPEG"), "65500x6");
    EXPECT_EQ(JPEGSize(out + "/doc  3.JPEG"), "20x30");
}

TEST(ExportXPSPagesAsJPEG, ADocumentWithALongNameGivesPageNamesThatFit) {
    ScratchFolder folder;
    // 251 bytes before ".xps": every page name is cut to fit, keeping its number.
    const std::string stem(251, 'd');
    XPSPackageBuilder::Package(
        XPSPackageBuilder::SamePages(XPSFlavor::XPS, 3,
                                     R"(<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#FF000000"/>)", "20", "30"))
        .WriteTo(folder.File(stem + ".xps"));
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    EXPECT_TRUE(ExportXPSPagesAsJPEG(folder.File(stem + ".xps"), out));
    Lines expected;
    for (int n = 1; n <= 3; ++n)
        expected.push_back(std::string(255 - 8, 'd') + "  " + std::to_string(n) + ".JPEG");
    EXPECT_EQ(ConversionFixtures::FileNames(out), expected);
}

TEST(AddPageNumberDestinations, NamesEachLinkedPageByItsIndexAtItsOrigin) {
    struct Case {
        std::vector<uint8_t> linkedPages;
        Lines expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{0, 0, 0}, {}},
        {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {"AddNamedDestination name=\"0\" page=0 point=[0 0]",
          "AddNamedDestination name=\"2\" page=2 point=[0 0]",
          "AddNamedDestination name=\"11\" page=11 point=[0 0]"}},
    };
    for (const Case &c : cases) {
        XRecordingDrawingContext device;
        AddPageNumberDestinations(c.linkedPages, device);
        EXPECT_EQ(device.GetLog(), c.expected);
    }
}
