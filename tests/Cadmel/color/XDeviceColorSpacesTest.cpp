#include "ColorTestSupport.h"
#include "ScratchFolder.h"

#include "color/XDeviceColorSpaces.h"
#include "color/XICCBasedColorspace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace colortest;

namespace {

using SpaceGetter = XColorSpace *(*)();

struct SingletonCase {
    SpaceGetter get;
    const char *name;
    int32_t components;
    int32_t kind;
};

TEST(DeviceColorSpaces, SingletonsCarryNameComponentsAndKind) {
    const SingletonCase cases[] = {
        {GetDeviceRGB, "DeviceRGB", 3, 1},
        {GetDeviceBGR, "DeviceBGR", 3, 4},
        {GetDeviceCMYK, "DeviceCMYK", 4, 2},
        {GetDeviceGray, "DeviceGray", 1, 7},
    };
    for (const SingletonCase &c : cases) {
        SCOPED_TRACE(c.name);
        XColorSpace *space = c.get();
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space, c.get());
        EXPECT_STREQ(space->GetName(), c.name);
        EXPECT_EQ(space->m_NComponents, c.components);
        EXPECT_EQ(space->m_Kind, c.kind);
    }
    EXPECT_NE(GetDeviceRGB(), GetDeviceBGR());
}

TEST(DeviceColorSpaces, EveryThreadGetsTheSameSingletons) {
    std::vector<XColorSpace *> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetDeviceCMYK(); });
    for (std::thread &t : threads)
        t.join();
    for (XColorSpace *space : seen)
        EXPECT_EQ(space, GetDeviceCMYK());
}

TEST(DeviceColorSpaces, HoldersRetainAndReleaseASingletonWithoutDestroyingIt) {
    XColorSpace *rgb = GetDeviceRGB();
    const int32_t before = rgb->m_RefCount;
    rgb->Retain();
    rgb->Retain();
    EXPECT_EQ(rgb->m_RefCount, before + 2);
    rgb->Release();
    rgb->Release();
    EXPECT_EQ(rgb->m_RefCount, before);
    EXPECT_STREQ(GetDeviceRGB()->GetName(), "DeviceRGB");
}

TEST(ColorSpace, SetNameIgnoresEmptyText) {
    const std::vector<uint8_t> bytes = SRGBProfileBytes();
    XICCBasedColorspace space("name-test", bytes.data(), bytes.size());
    EXPECT_EQ(space.GetName(), nullptr);
    space.SetName("");
    EXPECT_EQ(space.GetName(), nullptr);
    char text[] = "Custom";
    space.SetName(text);
    text[0] = 'X';
    EXPECT_STREQ(space.GetName(), "Custom");
}

struct ColorCase {
    SpaceGetter source;
    std::vector<double> in;
    SpaceGetter target;
    std::vector<double> expected;
};

void ExpectConversion(const ColorCase &c) {
    XColorSpace *target = c.target();
    std::vector<double> out(static_cast<size_t>(target->m_NComponents), -7.0);
    c.source()->ConvertColor(c.in.data(), target, out.data());
    ASSERT_EQ(out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << "component " << i;
}

// Every pair that needs no profile: gray, RGB and BGR sources into all four device spaces, CMYK into CMYK.
TEST(DeviceColorSpaces, ConvertColorByFormula) {
    const double red = 0.30000001192092896, green = 0.5899999737739563, blue = 0.10999999940395355;
    const ColorCase cases[] = {
        {GetDeviceGray, {0.4}, GetDeviceGray, {0.4}},
        {GetDeviceGray, {0.4}, GetDeviceRGB, {0.4, 0.4, 0.4}},
        {GetDeviceGray, {0.4}, GetDeviceBGR, {0.4, 0.4, 0.4}},
        {GetDeviceGray, {0.25}, GetDeviceCMYK, {0, 0, 0, 0.75}},
        {GetDeviceGray, {1}, GetDeviceCMYK, {0, 0, 0, 0}},
        {GetDeviceRGB, {1, 0, 0}, GetDeviceGray, {red}},
        {GetDeviceRGB, {0, 1, 0}, GetDeviceGray, {green}},
        {GetDeviceRGB, {0, 0, 1}, GetDeviceGray, {blue}},
        {GetDeviceRGB, {1, 1, 1}, GetDeviceGray, {(green + red) + blue}},
        {GetDeviceRGB, {0.1, 0.2, 0.3}, GetDeviceRGB, {0.1, 0.2, 0.3}},
        {GetDeviceRGB, {0.1, 0.2, 0.3}, GetDeviceBGR, {0.3, 0.2, 0.1}},
        {GetDeviceRGB, {1, 0.5, 0}, GetDeviceCMYK, {0, 0.5, 1, 0}},
        {GetDeviceRGB, {0.2, 0.2, 0.2}, GetDeviceCMYK, {0, 0, 0, 0.8}},
        {GetDeviceRGB, {0, 0, 0}, GetDeviceCMYK, {0, 0, 0, 1}},
        {GetDeviceRGB, {1, 1, 1}, GetDeviceCMYK, {0, 0, 0, 0}},
        {GetDeviceBGR, {0, 0, 1}, GetDeviceGray, {red}},
        {GetDeviceBGR, {1, 0, 0}, GetDeviceGray, {blue}},
        {GetDeviceBGR, {0.1, 0.2, 0.3}, GetDeviceRGB, {0.3, 0.2, 0.1}},
        {GetDeviceBGR, {0.1, 0.2, 0.3}, GetDeviceBGR, {0.1, 0.2, 0.3}},
        {GetDeviceBGR, {0, 0.5, 1}, GetDeviceCMYK, {0, 0.5, 1, 0}},
        {GetDeviceBGR, {1, 0, 0}, GetDeviceCMYK, {1, 1, 0, 0}},
        {GetDeviceCMYK, {0.1, 0.2, 0.3, 0.4}, GetDeviceCMYK, {0.1, 0.2, 0.3, 0.4}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ExpectConversion(cases[i]);
    }
}

// With no CMYK profile to be found, CMYK converts by formula.
TEST(DeviceColorSpaces, CMYKConvertsByFormulaWithoutProfiles) {
    ScratchFolder empty;
    ScopedResources resources(empty.Path());
    const ColorCase cases[] = {
        {GetDeviceCMYK, {0.7, 0, 0, 0.5}, GetDeviceRGB, {0, 0.5, 0.5}},
        {GetDeviceCMYK, {0.7, 0, 0, 0.5}, GetDeviceBGR, {0.5, 0.5, 0}},
        {GetDeviceCMYK, {0, 0, 0, 0}, GetDeviceRGB, {1, 1, 1}},
        {GetDeviceCMYK, {0.2, 0.3, 0.4, 0.1}, GetDeviceRGB, {0.7, 0.6, 0.5}},
        {GetDeviceCMYK, {0, 0, 0, 1}, GetDeviceGray, {0}},
        {GetDeviceCMYK, {0, 0, 0, 0}, GetDeviceGray, {1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ExpectConversion(cases[i]);
    }
    double gray = -1;
    const double cmyk[4] = {0.7, 0, 0, 0.5};
    GetDeviceCMYK()->ConvertColor(cmyk, GetDeviceGray(), &gray);
    EXPECT_NEAR(gray, 0.29, 1e-6);
}

// A target that is not a device space is written as the device space with its component count.
TEST(DeviceColorSpaces, ICCBasedTargetReceivesItsComponentCount) {
    const std::vector<uint8_t> grayBytes = GrayProfileBytes(2.2);
    ColorSpacePtr grayTarget(new XICCBasedColorspace("target-gray", grayBytes.data(), grayBytes.size()));
    ASSERT_EQ(grayTarget->m_NComponents, 1);
    const double rgb[3] = {1, 0, 0};
    double out[2] = {-7, -7};
    GetDeviceRGB()->ConvertColor(rgb, grayTarget.get(), out);
    EXPECT_DOUBLE_EQ(out[0], 0.30000001192092896);
    EXPECT_EQ(out[1], -7);
}

TEST(DeviceColorSpaces, PixelRunsFromOtherSpacesWriteNothing) {
    const uint8_t pixels[8] = {10, 20, 30, 255, 40, 50, 60, 128};
    for (XColorSpace *source : {GetDeviceRGB(), GetDeviceBGR(), GetDeviceGray()}) {
        uint8_t out[8];
        std::memset(out, 0xAB, sizeof out);
        source->ConvertPixels(pixels, GetDeviceCMYK(), out, 2);
        source->ConvertPixels(pixels, GetDeviceRGB(), out, 2);
        for (uint8_t b : out)
            EXPECT_EQ(b, 0xAB);
    }
}

} // namespace
