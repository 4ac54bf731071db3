/*
 * Checks GetQuickLookIcon against XPS packages written to a scratch folder. A page split into a
 * red left half and a blue right half must come back as a 256 x 256 four-channel map, fitted and
 * centred, with the rest transparent. A plain text file, a missing path and a folder must give
 * null. A first page of zero size must give one opaque white pixel in the middle.
 */
#include "convert/XPSQuickLookIcon.h"
#include "ScratchFolder.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads four samples at (x, y) from a row-major map of m_Channels samples per pixel. The row index
// is widened to 64 bits before the multiply. It always reads four samples, so the first test
// asserts four channels before calling it.
std::vector<int> Pixel(const XPixelMap &map, int x, int y) {
    const uint8_t *p = map.m_Samples + (int64_t{y} * map.m_Width + x) * map.m_Channels;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(QuickLookIcon, IsTheFirstPageFittedIntoTheSquareAndCentredOnTransparency) {
    // Red left half, blue right half of the page.
    const std::string halves = R"(<Path Data="M 0,0 L 0.5,0 0.5,1 0,1 Z" Fill="#FFFF0000" )"
                               R"(RenderTransform="{W},0,0,{H},0,0"/>)"
                               R"(<Path Data="M 0.5,0 L 1,0 1,1 0.5,1 Z" Fill="#FF0000FF" )"
                               R"(RenderTransform="{W},0,0,{H},0,0"/>)";
    struct Case {
        std::string width, height;
        int left, top, right, bottom; // where the page lands in the icon
    };
    // For a 400 x 200 page fitted into 256 the scale is 0.64, giving 256 x 128, centred with (256
    // - 128) / 2 = 64 rows above, so rows 64 to 192. The 200 x 400 case is the same turned, giving
    // columns 64 to 192.
    const Case cases[] = {{"400", "200", 0, 64, 256, 192}, {"200", "400", 64, 0, 192, 256}};
    for (const Case &c : cases) {
        std::string content = halves;
        // Replaces every {W} and {H} with the case's size, so each path's RenderTransform
        // stretches its half of the unit square over the whole page. The 3 passed to replace is
        // the length of each key.
        for (const auto &[key, value] : {std::pair{"{W}", c.width}, std::pair{"{H}", c.height}})
            for (size_t at; (at = content.find(key)) != std::string::npos;)
                content.replace(at, 3, value);
        ScratchFolder folder;
        XPSPackageBuilder::Package(
            XPSPackageBuilder::SamePages(XPSFlavor::XPS, 2, content, c.width, c.height))
            .WriteTo(folder.File("doc.xps"));
        const XPixelMapPtr icon = GetQuickLookIcon(folder.File("doc.xps"));
        ASSERT_TRUE(icon) << c.width;
        EXPECT_EQ(icon->m_Width, 256);
        EXPECT_EQ(icon->m_Height, 256);
        ASSERT_EQ(icon->m_Channels, 4);
        // Samples the middle row 8 pixels inside the left and right edges of the page, away from
        // the red and blue seam at its centre.
        const int midY = (c.top + c.bottom) / 2;
        EXPECT_EQ(Pixel(*icon, c.left + 8, midY), (std::vector<int>{255, 0, 0, 255})) << c.width;
        EXPECT_EQ(Pixel(*icon, c.right - 8, midY), (std::vector<int>{0, 0, 255, 255})) << c.width;
        // Outside the page: nothing at all.
        for (const auto &[x, y] : {std::pair{c.left == 0 ? 128 : 10, c.top == 0 ? 128 : 10},
                                   std::pair{c.right == 256 ? 128 : 250, c.bottom == 256 ? 128 : 250}})
            EXPECT_EQ(Pixel(*icon, x, y), (std::vector<int>{0, 0, 0, 0})) << c.width << " " << x << "," << y;
    }
}

// Three inputs that are not usable packages: text bytes under an .xps name, a path that does not
// exist, and the folder itself.
TEST(QuickLookIcon, IsNullForWhatIsNotAnXPSDocument) {
    ScratchFolder folder;
    std::ofstream(folder.File("notes.xps")) << "plain text, not a package\n";
    EXPECT_FALSE(GetQuickLookIcon(folder.File("notes.xps")));
    EXPECT_FALSE(GetQuickLookIcon(folder.File("missing.xps")));
    EXPECT_FALSE(GetQuickLookIcon(folder.Path()));
}

TEST(QuickLookIcon, AFirstPageOfNoSizeIsOneWhitePixelInTheMiddle) {
    ScratchFolder folder;
    XPSPackageBuilder::Package(XPSPackageBuilder::SamePages(XPSFlavor::XPS, 2, "", "0", "0"))
        .WriteTo(folder.File("doc.xps"));
    // Stdout is captured around the call and the text thrown away, so nothing printed for the
    // empty page reaches the test log.
    testing::internal::CaptureStdout();
    const XPixelMapPtr icon = GetQuickLookIcon(folder.File("doc.xps"));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->m_Width, 256);
    // Pixel (127, 127) is the one just up and left of the centre 128; it is opaque white, while
    // (128, 128) is transparent.
    EXPECT_EQ(Pixel(*icon, 127, 127), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(*icon, 128, 128), (std::vector<int>{0, 0, 0, 0}));
}
