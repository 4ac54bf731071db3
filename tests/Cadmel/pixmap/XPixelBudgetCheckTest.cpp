#include "PixmapTestSupport.h"

#include "color/XDeviceColorSpaces.h"
#include "image/XPNGDecoder.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace pixmaptest;

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

struct Size {
    int64_t width, height, channels;
};

TEST(PixelBudget, SizesWithinTheBudgetGiveTheirByteCount) {
    const struct {
        Size size;
        int64_t bytes;
    } cases[] = {
        {{0, 0, 1}, 0},
        {{0, kPixelBudgetMaxDimension, 4}, 0},
        {{3, 2, 4}, 24},
        {{kPixelBudgetMaxDimension, 1, 255}, kPixelBudgetMaxDimension * 255},
        {{kPixelBudgetMaxDimension, 256, 4}, kPixelBudgetMaxBytes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.width << " x " << c.size.height << " x " << c.size.channels);
        EXPECT_EQ(XPixelBudgetCheck(c.size.width, c.size.height, c.size.channels, kPNGMapFailed), c.bytes);
    }
}

TEST(PixelBudget, RefusedSizesThrowTheCallersCode) {
    const Size cases[] = {
        {-1, 1, 1},
        {1, -1, 1},
        {1, 1, 0},
        {1, 1, -4},
        {1, 1, 256},
        {kPixelBudgetMaxDimension + 1, 1, 1},
        {1, kPixelBudgetMaxDimension + 1, 1},
        {32768, 32769, 1},
        {kPixelBudgetMaxDimension, 257, 4},
        {kInt64Max, kInt64Max, 255},
        {int64_t{1} << 40, int64_t{1} << 40, 4},
        {kInt64Max, 0, 1},
    };
    for (const Size &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.channels);
        const std::string printed = ExpectThrowsCode(
            kPNGMapFailed, [&] { XPixelBudgetCheck(c.width, c.height, c.channels, kPNGMapFailed); });
        EXPECT_EQ(printed, "");
    }
}

// A block just over the budget would be granted by the allocator; the map must refuse it first.
TEST(PixelBudget, MapsBeyondTheBudgetAreRefusedBeforeAllocation) {
    const struct {
        XColorSpace *space;
        int32_t width, height;
    } cases[] = {
        {nullptr, 32768, 32769},
        {GetDeviceRGB(), 16384, 16385},
        {nullptr, int32_t{1} << 21, 1},
        {GetDeviceCMYK(), 1 << 20, 1 << 20},
        {GetDeviceGray(), 1 << 20, 2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string printed =
            ExpectThrowsCode(kAllocationFailed, [&] { XPixelMap map(c.space, c.width, c.height, nullptr); });
        EXPECT_EQ(printed, "");
    }
}

TEST(PixelBudget, WorkingBufferBeyondTheBudgetIsNull) {
    testing::internal::CaptureStdout();
    XPixelMap *map = XPixelMap::CreateWithBBox(GetDeviceRGB(), {-20000, -20000, 20000, 20000}, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error Code : -122");
    EXPECT_EQ(map, nullptr);
}

} // namespace
