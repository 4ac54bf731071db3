#include "pixmap/XPixelRowReducer.h"
#include "PixmapTestSupport.h"
#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

using namespace pixmaptest;

TEST(XPixelRowReducer, FactorForSideBringsTheLongerSideWithinTheLimit) {
    struct Case {
        int64_t width, height, maxSide;
        int32_t factor;
    };
    const Case cases[] = {
        {32767, 2, 32767, 1}, {32768, 2, 32767, 2}, {2, 40000, 32767, 2}, {65534, 65534, 32767, 2},
        {65535, 1, 32767, 3}, {1, 1, 32767, 1},     {10, 3, 0, 10},       {7, 9, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " within " +
                     std::to_string(c.maxSide));
        EXPECT_EQ(XPixelRowReducer::FactorForSide(c.width, c.height, c.maxSide), c.factor);
    }
}

// Blocks of factor x factor pixels are averaged, a short last block over the pixels it has; the
// resolution follows so that the map covers the same area.
TEST(XPixelRowReducer, ReduceMapAveragesBlocksOfTheWholeMap) {
    MapPtr map = MakeMap(GetDeviceGray(), 3, 2, {0, 255, 100, 255, 50, 255, 200, 255, 30, 255, 10, 255});
    map->m_XResolution = 300;
    map->m_YResolution = 200;
    map->m_Interpolate = 0;
    const MapPtr reduced(XPixelRowReducer::ReduceMap(*map, 2, kAllocationFailed));
    ASSERT_EQ(reduced->m_Width, 2);
    ASSERT_EQ(reduced->m_Height, 1);
    EXPECT_EQ(Samples(*reduced), (std::vector<uint8_t>{83, 255, 30, 255}));
    EXPECT_DOUBLE_EQ(reduced->m_XResolution, 200);
    EXPECT_DOUBLE_EQ(reduced->m_YResolution, 100);
    EXPECT_EQ(reduced->m_Interpolate, 0);
}

TEST(XPixelRowReducer, ReduceMapRefusesAMapWhoseSpaceDoesNotCountItsChannels) {
    MapPtr map = MakeMap(GetDeviceGray(), 2, 1, {1, 255, 2, 255});
    map->m_Channels = 4;
    ExpectThrowsCode(kAllocationFailed, [&] { XPixelRowReducer::ReduceMap(*map, 2, kAllocationFailed); });
    map->m_Channels = 2;
}
