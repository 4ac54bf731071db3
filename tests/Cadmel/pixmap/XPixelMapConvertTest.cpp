#include "PixmapTestSupport.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pixmaptest;

namespace {

using SpaceGetter = XColorSpace *(*)();

struct ConvertCase {
    SpaceGetter from;
    std::vector<uint8_t> pixel;
    SpaceGetter to;
    std::vector<uint8_t> expected;
};

TEST(ConvertPixelMap, DevicePairsConvertEachPixel) {
    const ConvertCase cases[] = {
        {GetDeviceGray, {100, 200}, GetDeviceRGB, {100, 100, 100, 200}},
        {GetDeviceGray, {100, 200}, GetDeviceBGR, {100, 100, 100, 200}},
        {GetDeviceGray, {100, 200}, GetDeviceCMYK, {0, 0, 0, 155, 200}},
        {GetDeviceRGB, {255, 0, 0, 255}, GetDeviceGray, {77, 255}},
        {GetDeviceRGB, {255, 255, 255, 9}, GetDeviceGray, {255, 9}},
        {GetDeviceRGB, {0, 0, 0, 0}, GetDeviceGray, {0, 0}},
        {GetDeviceRGB, {10, 20, 30, 40}, GetDeviceBGR, {30, 20, 10, 40}},
        {GetDeviceRGB, {10, 20, 30, 40}, GetDeviceCMYK, {20, 10, 0, 225, 40}},
        {GetDeviceRGB, {255, 255, 255, 1}, GetDeviceCMYK, {0, 0, 0, 0, 1}},
        {GetDeviceRGB, {10, 20, 30, 40}, GetDeviceRGB, {10, 20, 30, 40}},
        {GetDeviceBGR, {30, 20, 10, 40}, GetDeviceGray, {19, 40}},
        {GetDeviceBGR, {0, 0, 255, 255}, GetDeviceGray, {77, 255}},
        {GetDeviceBGR, {30, 20, 10, 40}, GetDeviceRGB, {30, 20, 10, 40}},
        {GetDeviceBGR, {30, 20, 10, 40}, GetDeviceCMYK, {20, 10, 0, 225, 40}},
        {GetDeviceCMYK, {0, 0, 0, 0, 255}, GetDeviceGray, {255, 255}},
        {GetDeviceCMYK, {255, 255, 255, 255, 9}, GetDeviceGray, {0, 9}},
        {GetDeviceCMYK, {100, 50, 20, 10, 7}, GetDeviceGray, {184, 7}},
        {GetDeviceCMYK, {0, 0, 0, 255, 7}, GetDeviceGray, {0, 7}},
        {GetDeviceCMYK, {100, 50, 20, 10, 7}, GetDeviceBGR, {225, 195, 145, 7}},
        {GetDeviceCMYK, {200, 0, 0, 100, 7}, GetDeviceBGR, {155, 155, 0, 7}},
    };
    for (const ConvertCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from()->GetName() << " " << testing::PrintToString(c.pixel)
                                        << " to " << c.to()->GetName());
        // Three copies of the pixel, so every pixel of a longer run is converted.
        std::vector<uint8_t> samples;
        std::vector<uint8_t> expected;
        for (int i = 0; i < 3; ++i) {
            samples.insert(samples.end(), c.pixel.begin(), c.pixel.end());
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        }
        MapPtr source = MakeMap(c.from(), 3, 1, samples);
        XPixelMap destination(c.to(), 3, 1, nullptr);
        XPixelMap::ConvertPixelMap(*source, destination);
        EXPECT_EQ(Samples(destination), expected);
    }
}

TEST(ConvertPixelMap, CMYKToRGBGoesThroughTheColorSpace) {
    const std::vector<uint8_t> samples = {0, 0, 0, 0,   11, 255, 0,  0,   0,   22,
                                          0, 0, 0, 255, 33, 40,  80, 120, 160, 44};
    MapPtr source = MakeMap(GetDeviceCMYK(), 2, 2, samples);
    XPixelMap destination(GetDeviceRGB(), 2, 2, nullptr);
    XPixelMap::ConvertPixelMap(*source, destination);

    std::vector<uint8_t> expected(16);
    GetDeviceCMYK()->ConvertPixels(samples.data(), GetDeviceRGB(), expected.data(), 4);
    EXPECT_EQ(Samples(destination), expected);
    const std::vector<uint8_t> result = Samples(destination);
    EXPECT_EQ(result[3], 11);
    EXPECT_EQ(result[7], 22);
    EXPECT_EQ(result[11], 33);
    EXPECT_EQ(result[15], 44);
    EXPECT_GT(result[0], 200) << "paper white stays light";
    EXPECT_LT(result[8], 60) << "full black stays dark";
}

TEST(ConvertPixelMap, OtherPairsLeaveTheDestinationAlone) {
    const std::pair<SpaceGetter, SpaceGetter> pairs[] = {
        {GetDeviceGray, GetDeviceGray},
        {GetDeviceBGR, GetDeviceBGR},
        {GetDeviceCMYK, GetDeviceCMYK},
    };
    for (const auto &[from, to] : pairs) {
        SCOPED_TRACE(testing::Message() << from()->GetName() << " to " << to()->GetName());
        XPixelMap source(from(), 1, 1, nullptr);
        source.ClearWithValue(40);
        XPixelMap destination(to(), 1, 1, nullptr);
        destination.ClearWithValue(7);
        const std::vector<uint8_t> before = Samples(destination);
        XPixelMap::ConvertPixelMap(source, destination);
        EXPECT_EQ(Samples(destination), before);
    }
}

TEST(ConvertPixelMap, DestinationTakesLinkedMapAndInterpolation) {
    XPixelMap source(GetDeviceRGB(), 1, 1, nullptr);
    source.m_Interpolate = 0;
    source.m_LinkedMap = new XPixelMap(nullptr, 1, 1, nullptr);
    XPixelMap destination(GetDeviceGray(), 1, 1, nullptr);
    destination.m_LinkedMap = new XPixelMap(nullptr, 2, 2, nullptr);
    XPixelMap::ConvertPixelMap(source, destination);
    EXPECT_EQ(destination.m_LinkedMap, source.m_LinkedMap);
    EXPECT_EQ(source.m_LinkedMap->m_RefCount, 2);
    EXPECT_EQ(destination.m_Interpolate, 0);
}

TEST(ConvertPixelMapDeathTest, BothMapsNeedAColorSpace) {
    XPixelMap withSpace(GetDeviceRGB(), 1, 1, nullptr);
    XPixelMap withoutSpace(nullptr, 1, 1, nullptr);
    EXPECT_DEATH(XPixelMap::ConvertPixelMap(withoutSpace, withSpace),
                 "Assertion failed: \\(ss && ds\\), function ConvertPixelMap, file .*XPixelMap");
    EXPECT_DEATH(XPixelMap::ConvertPixelMap(withSpace, withoutSpace), "\\(ss && ds\\)");
}

} // namespace
