#include "imaging/ImageSharpening.h"

#include <gtest/gtest.h>

namespace {

// A 16 x 4 opaque image, gray 100 on the left half and 200 on the right.
ARGBImage StepEdge() {
    ARGBImage image;
    image.Allocate(16, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t v = x < 8 ? 100 : 200;
            image.pixels[static_cast<size_t>(y * 16 + x)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    return image;
}

int Gray(const ARGBImage &image, int x) {
    return static_cast<int>(image.pixels[static_cast<size_t>(16 + x)] & 0xFF);
}

} // namespace

TEST(SharpenLuminance, EdgesGetSteeperAndFlatAreasStay) {
    ARGBImage image = StepEdge();
    SharpenLuminance(image, kDefaultSharpness);
    EXPECT_LT(Gray(image, 7), 100);
    EXPECT_GT(Gray(image, 8), 200);
    EXPECT_EQ(Gray(image, 0), 100);
    EXPECT_EQ(Gray(image, 15), 200);
    // Colour stays within alpha.
    ARGBImage faint = StepEdge();
    for (uint32_t &p : faint.pixels)
        p = (p & 0x00FFFFFFu) / 2 | 0x80000000u;
    SharpenLuminance(faint, 4);
    for (const uint32_t p : faint.pixels)
        EXPECT_LE(p & 0xFF, 0x80u);
}

TEST(SharpenLuminance, StopsWhenAskedAndOtherwiseGivesTheSameResult) {
    // Tall enough for the rows to be done in several runs between the looks at `stopped`.
    ARGBImage tall;
    tall.Allocate(16, 300);
    for (size_t i = 0; i < tall.pixels.size(); ++i) {
        const uint32_t v = (i % 16) < 8 ? 100 : 200;
        tall.pixels[i] = 0xFF000000u | v << 16 | v << 8 | v;
    }
    ARGBImage plain = tall;
    EXPECT_TRUE(SharpenLuminance(plain, kDefaultSharpness));
    int looks = 0;
    ARGBImage watched = tall;
    EXPECT_TRUE(SharpenLuminance(watched, kDefaultSharpness, [&] { return ++looks < 0; }));
    EXPECT_GT(looks, 3);
    EXPECT_EQ(watched.pixels, plain.pixels);
    looks = 0;
    ARGBImage stopped = tall;
    EXPECT_FALSE(SharpenLuminance(stopped, kDefaultSharpness, [&] { return ++looks >= 2; }));
    EXPECT_EQ(looks, 2);
}
