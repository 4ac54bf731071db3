#include "raster/XBlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The blend functions of PDF-style compositing on values 0..1.
double Reference(int mode, double s, double b) {
    auto screen = [](double x, double y) { return x + y - x * y; };
    auto hardLight = [&](double x, double y) { return x <= 0.5 ? 2 * x * y : screen(y, 2 * x - 1); };
    switch (mode) {
    case kBlendMultiply:
        return s * b;
    case kBlendScreen:
        return screen(s, b);
    case kBlendOverlay:
        return hardLight(b, s);
    case kBlendDarken:
        return std::min(s, b);
    case kBlendLighten:
        return std::max(s, b);
    case kBlendColorDodge:
        return b == 0 ? 0 : (s >= 1 ? 1 : std::min(1.0, b / (1 - s)));
    case kBlendColorBurn:
        return b >= 1 ? 1 : (s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s));
    case kBlendHardLight:
        return hardLight(s, b);
    case kBlendSoftLight: {
        if (s <= 0.5)
            return b - (1 - 2 * s) * b * (1 - b);
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case kBlendDifference:
        return std::fabs(s - b);
    case kBlendExclusion:
        return s + b - 2 * s * b;
    default:
        return s;
    }
}

int Lum(const int c[3]) {
    return (77 * c[0] + 151 * c[1] + 28 * c[2] + 128) >> 8;
}

} // namespace

TEST(XBlendModes, SeparableModesFollowTheirFormulas) {
    for (int mode = kBlendNormal; mode <= kBlendExclusion; ++mode) {
        int worst = 0;
        for (int s = 0; s < 256; ++s) {
            for (int b = 0; b < 256; ++b) {
                const int expected =
                    static_cast<int>(std::lround(255 * Reference(mode, s / 255.0, b / 255.0)));
                worst = std::max(worst, std::abs(BlendSeparable(mode, s, b) - expected));
            }
        }
        EXPECT_LE(worst, 2) << "mode " << mode;
    }
}

TEST(XBlendModes, ExactSeparableCases) {
    struct Case {
        int mode, s, b, expected;
    };
    const Case cases[] = {
        {kBlendMultiply, 255, 77, 77},   {kBlendMultiply, 0, 200, 0},
        {kBlendScreen, 0, 77, 77},       {kBlendDifference, 90, 90, 0},
        {kBlendExclusion, 255, 255, 0},  {kBlendColorDodge, 255, 1, 255},
        {kBlendColorDodge, 0, 0, 0},     {kBlendColorBurn, 0, 254, 0},
        {kBlendColorBurn, 10, 255, 255}, {kBlendHardLight, 255, 0, 255},
        {kBlendOverlay, 0, 255, 255},    {kBlendSoftLight, 128, 63, 63},
        {kBlendHue, 12, 200, 12},        {99, 12, 200, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlendSeparable(c.mode, c.s, c.b), c.expected) << c.mode << " " << c.s << " " << c.b;
}

TEST(XBlendModes, SoftLightIsContinuousAtAQuarter) {
    // The two halves of D meet at b = 64 (a quarter): the curve has no step there.
    for (const int s : {160, 200, 255})
        EXPECT_LE(std::abs(BlendSeparable(kBlendSoftLight, s, 64) - BlendSeparable(kBlendSoftLight, s, 63)),
                  2)
            << s;
}

TEST(XBlendModes, LuminosityKeepsBackdropHueAndSaturation) {
    const uint8_t backdrop[3] = {120, 90, 60};
    const uint8_t source[3] = {200, 180, 170};
    uint8_t out[3];
    BlendPixelRGB(out, backdrop, source, kBlendLuminosity);
    const int o[3] = {out[0], out[1], out[2]}, s[3] = {source[0], source[1], source[2]};
    EXPECT_NEAR(Lum(o), Lum(s), 1);
    // Same shift on every component: hue and saturation of the backdrop.
    EXPECT_EQ(out[0] - backdrop[0], out[1] - backdrop[1]);
    EXPECT_EQ(out[1] - backdrop[1], out[2] - backdrop[2]);

    BlendPixelRGB(out, source, backdrop, kBlendColor);
    const int c[3] = {out[0], out[1], out[2]};
    EXPECT_NEAR(Lum(c), Lum(s), 1);
    EXPECT_EQ(out[0] - backdrop[0], out[2] - backdrop[2]);
}

TEST(XBlendModes, OutOfRangeLuminosityIsBroughtBackTowardsTheTarget) {
    const int bright[3] = {255, 255, 0}, dark[3] = {0, 0, 40};
    int out[3];
    BlendNonSeparable(kBlendLuminosity, bright, dark, out); // backdrop yellow with a dark source's luminosity
    for (const int v : out) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
    EXPECT_NEAR(Lum(out), Lum(bright), 2);
}

TEST(XBlendModes, SaturationAndHue) {
    const int gray[3] = {100, 100, 100}, vivid[3] = {250, 20, 20};
    int out[3];
    BlendNonSeparable(kBlendSaturation, vivid, gray, out); // a gray backdrop has no hue to saturate
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(out[2], 100);
    BlendNonSeparable(kBlendSaturation, gray, vivid, out); // zero saturation from a gray source
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    BlendNonSeparable(kBlendHue, vivid, gray, out); // the source hue at the backdrop's (zero) saturation
    EXPECT_EQ(out[0], out[1]);
}
