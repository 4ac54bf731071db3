#include "pixmap/XPixelPageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(XPixelPageBox, EveryPageGetsWholePixelsWithinTheBudget) {
    const struct {
        double width, height;
        XPageImageBudget budget;
        int32_t fittedWidth, fittedHeight;
        double scale;
        bool reported;
    } cases[] = {
        {816, 1056, {}, 816, 1056, 1, false},
        {407.5, 100.4, {}, 408, 100, 1, false},
        // No size, or less than half a pixel: widened to one pixel.
        {0, 0, {}, 1, 1, 1, true},
        {0.0001, 0.0001, {}, 1, 1, 1, true},
        {0.4, 300, {}, 1, 300, 1, true},
        {kNaN, 10, {}, 1, 10, 1, true},
        {-5, kInfinity, {}, 1, 1, 1, true},
        // Too long a side: scaled down whole to the longest side.
        {1e7, 100, {}, 1 << 20, 10, 0.1048576, true},
        {2e6, 1, {}, 1 << 20, 1, 0.524288, true},
        // Too many pixels: scaled down whole to the pixel count.
        {1e7, 1e7, {}, 16384, 16384, 0.0016384, true},
        {20000, 20000, {}, 16384, 16384, 0.8192, true},
        {1e300, 1e300, {}, 16384, 16384, 1.6384e-296, true},
        {16384, 16384, {}, 16384, 16384, 1, false},
        // A road of its own budget: the side first, then the count.
        {400, 100, {100, 1000}, 63, 15, 0.25 * std::sqrt(0.4), true},
        {100, 10, {100, 1000}, 100, 10, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const XPixelPageBox box = XPixelPageBox::Fit(c.width, c.height, c.budget);
        EXPECT_EQ(box.width, c.fittedWidth);
        EXPECT_EQ(box.height, c.fittedHeight);
        EXPECT_DOUBLE_EQ(box.scale, c.scale);
        EXPECT_LE(int64_t{box.width} * box.height, c.budget.maxPixels);
        testing::internal::CaptureStdout();
        EXPECT_EQ(box.ReportChange(3, c.width, c.height), c.reported);
        EXPECT_EQ(testing::internal::GetCapturedStdout().empty(), !c.reported);
    }
}

TEST(XPixelPageBox, TheWarningGivesBothSizesAndTheBudget) {
    testing::internal::CaptureStdout();
    XPixelPageBox::Fit(1e7, 1e7).ReportChange(2, 1e7, 1e7);
    XPixelPageBox::Fit(0, 0.25).ReportChange(5, 0, 0.25);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "warning: page 2 is 1e+07 x 1e+07 pixels; page images measure 1 to 1048576 pixels a side and "
              "268435456 pixels in all, so it is drawn as 16384 x 16384\n"
              "warning: page 5 is 0 x 0.25 pixels; page images measure 1 to 1048576 pixels a side and "
              "268435456 pixels in all, so it is drawn as 1 x 1\n");
}

} // namespace
