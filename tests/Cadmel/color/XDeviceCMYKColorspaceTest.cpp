#include "ColorTestSupport.h"
#include "ScratchFolder.h"

#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace colortest;

namespace {

// The bundled profiles opened here, independently of the registry.
struct DirectProfiles {
    ProfilePtr cmyk = OpenProfile(BundledProfileBytes("USWebCoatedSWOP.icc"));
    ProfilePtr gray = OpenProfile(BundledProfileBytes("GenericGray.icc"));
    ProfilePtr srgb{cmsCreate_sRGBProfile()};
};

double Percent(double v) {
    return v <= 0 ? 0 : v >= 1 ? 100 : 100 * v;
}

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255);
}

const std::vector<std::vector<double>> kColors = {
    {0, 0, 0, 0}, {1, 0, 0, 0},     {0, 1, 0, 0},         {0, 0, 1, 0},
    {0, 0, 0, 1}, {0.7, 0, 0, 0.5}, {0.2, 0.4, 0.6, 0.1},
};

TEST(DeviceCMYK, ConvertColorMatchesLittleCMSWithTheBundledProfiles) {
    DirectProfiles direct;
    ASSERT_TRUE(direct.cmyk && direct.gray);
    for (const std::vector<double> &cmyk : kColors) {
        std::vector<double> percent;
        for (double v : cmyk)
            percent.push_back(Percent(v));
        const std::vector<double> rgb =
            TransformOne(direct.cmyk.get(), TYPE_CMYK_DBL, direct.srgb.get(), TYPE_RGB_DBL, percent);
        const std::vector<double> gray =
            TransformOne(direct.cmyk.get(), TYPE_CMYK_DBL, direct.gray.get(), TYPE_GRAY_DBL, percent);

        double outRGB[3], outBGR[3], outGray[1];
        GetDeviceCMYK()->ConvertColor(cmyk.data(), GetDeviceRGB(), outRGB);
        GetDeviceCMYK()->ConvertColor(cmyk.data(), GetDeviceBGR(), outBGR);
        GetDeviceCMYK()->ConvertColor(cmyk.data(), GetDeviceGray(), outGray);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(outRGB[i], rgb[i]);
            EXPECT_DOUBLE_EQ(outBGR[2 - i], rgb[i]);
        }
        EXPECT_DOUBLE_EQ(outGray[0], gray[0]);
    }
}

TEST(DeviceCMYK, ComponentsOutsideZeroToOneConvertAsTheirLimits) {
    const double outside[4] = {1.2, -0.1, 0.5, 0};
    const double inside[4] = {1, 0, 0.5, 0};
    double a[3], b[3];
    GetDeviceCMYK()->ConvertColor(outside, GetDeviceRGB(), a);
    GetDeviceCMYK()->ConvertColor(inside, GetDeviceRGB(), b);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]);

    DirectProfiles direct;
    const std::vector<double> expected =
        TransformOne(direct.cmyk.get(), TYPE_CMYK_DBL, direct.srgb.get(), TYPE_RGB_DBL, {100, 0, 50, 0});
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(a[i], expected[i]);
}

// CMYK+alpha pixels of no period, so that every stretch of a run differs from every other.
std::vector<uint8_t> SamplePixels(int count) {
    std::minstd_rand random(12345);
    std::vector<uint8_t> pixels(static_cast<size_t>(count) * 5);
    for (uint8_t &b : pixels)
        b = static_cast<uint8_t>(random() % 256);
    return pixels;
}

TEST(DeviceCMYK, PixelRunToRGBMatchesLittleCMS) {
    DirectProfiles direct;
    TransformPtr transform(cmsCreateTransform(direct.cmyk.get(), TYPE_CMYK_DBL, direct.srgb.get(),
                                              TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0));
    const std::vector<uint8_t> pixels = SamplePixels(40);
    const int n = 40;
    std::vector<uint8_t> out(n * 4 + 3, 0xAB);
    GetDeviceCMYK()->ConvertPixels(pixels.data(), GetDeviceRGB(), out.data(), n);
    for (int i = 0; i < n; ++i) {
        double in[4], rgb[3];
        for (int c = 0; c < 4; ++c)
            in[c] = Percent(static_cast<float>(pixels[i * 5 + c]) / 255.0f);
        cmsDoTransform(transform.get(), in, rgb, 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i * 4], Byte(rgb[0]));
        EXPECT_EQ(out[i * 4 + 1], Byte(rgb[1]));
        EXPECT_EQ(out[i * 4 + 2], Byte(rgb[2]));
        EXPECT_EQ(out[i * 4 + 3], pixels[i * 5 + 4]);
    }
    for (int i = n * 4; i < n * 4 + 3; ++i)
        EXPECT_EQ(out[i], 0xAB);
}

TEST(DeviceCMYK, PixelRunToGrayMatchesLittleCMS) {
    DirectProfiles direct;
    TransformPtr transform(cmsCreateTransform(direct.cmyk.get(), TYPE_CMYK_DBL, direct.gray.get(),
                                              TYPE_GRAY_DBL, INTENT_PERCEPTUAL, 0));
    const std::vector<uint8_t> pixels = SamplePixels(40);
    const int n = 40;
    std::vector<uint8_t> out(n * 2 + 3, 0xAB);
    GetDeviceCMYK()->ConvertPixels(pixels.data(), GetDeviceGray(), out.data(), n);
    for (int i = 0; i < n; ++i) {
        double in[4], gray;
        for (int c = 0; c < 4; ++c)
            in[c] = Percent(pixels[i * 5 + c] / 255.0);
        cmsDoTransform(transform.get(), in, &gray, 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i * 2], Byte(gray));
        EXPECT_EQ(out[i * 2 + 1], pixels[i * 5 + 4]);
    }
    for (int i = n * 2; i < n * 2 + 3; ++i)
        EXPECT_EQ(out[i], 0xAB);
}

// A long run is converted in pieces; the result is the same as pixel by pixel.
TEST(DeviceCMYK, LongPixelRunEqualsSinglePixels) {
    const int n = 2500;
    const std::vector<uint8_t> pixels = SamplePixels(n);
    for (XColorSpace *target : {GetDeviceRGB(), GetDeviceGray()}) {
        const int size = target->m_NComponents + 1;
        std::vector<uint8_t> whole(static_cast<size_t>(n * size));
        GetDeviceCMYK()->ConvertPixels(pixels.data(), target, whole.data(), n);
        for (int i = 0; i < n; i += 97) {
            uint8_t one[4];
            GetDeviceCMYK()->ConvertPixels(pixels.data() + i * 5, target, one, 1);
            EXPECT_EQ(std::memcmp(one, whole.data() + i * size, static_cast<size_t>(size)), 0) << i;
        }
    }
}

TEST(DeviceCMYK, PixelRunWithoutProfilesUsesTheFormulas) {
    ScratchFolder empty;
    ScopedResources resources(empty.Path());
    const uint8_t pixels[] = {
        255, 0,   0,   0,   200, // cyan
        0,   0,   0,   255, 100, // black
        0,   0,   0,   0,   50,  // white
        51,  102, 153, 51,  0,
    };
    const uint8_t rgb[] = {0, 255, 255, 200, 0, 0, 0, 100, 255, 255, 255, 50, 153, 102, 51, 0};
    uint8_t out[sizeof rgb + 2];
    std::memset(out, 0xAB, sizeof out);
    GetDeviceCMYK()->ConvertPixels(pixels, GetDeviceRGB(), out, 4);
    for (size_t i = 0; i < sizeof rgb; ++i)
        EXPECT_NEAR(out[i], rgb[i], 1) << i; // truncation may land one below the exact value
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12), std::vector<uint8_t>(rgb, rgb + 12));
    EXPECT_EQ(out[sizeof rgb], 0xAB);

    uint8_t gray[10];
    std::memset(gray, 0xAB, sizeof gray);
    GetDeviceCMYK()->ConvertPixels(pixels, GetDeviceGray(), gray, 4);
    EXPECT_EQ(gray[0], static_cast<uint8_t>((1 - 0.30000001192092896) * 255));
    EXPECT_EQ(gray[1], 200);
    EXPECT_EQ(gray[2], 0);
    EXPECT_EQ(gray[4], 255);
    EXPECT_EQ(gray[5], 50);
    EXPECT_EQ(gray[8], 0xAB);
}

TEST(DeviceCMYK, PixelRunIntoOtherSpacesWritesNothing) {
    const std::vector<uint8_t> pixels = SamplePixels(3);
    for (XColorSpace *target : {GetDeviceCMYK(), GetDeviceBGR()}) {
        std::vector<uint8_t> out(20, 0xAB);
        GetDeviceCMYK()->ConvertPixels(pixels.data(), target, out.data(), 3);
        EXPECT_EQ(out, std::vector<uint8_t>(20, 0xAB));
    }
}

} // namespace
