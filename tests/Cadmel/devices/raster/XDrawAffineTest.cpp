#include "raster/XDrawAffine.h"

#include "../../pixmap/PixmapTestSupport.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/Div255.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using pixmaptest::MakeMap;
using pixmaptest::MapPtr;
using pixmaptest::Samples;
using Bytes = std::vector<uint8_t>;

namespace {

const XIntRect kNoScissor = XIntRect::Infinite();

// A w x h map of `space` with every pixel set to `pixel`.
MapPtr Filled(XColorSpace *space, int w, int h, const Bytes &pixel) {
    MapPtr map(new XPixelMap(space, w, h, nullptr));
    for (int p = 0; p < w * h; ++p)
        std::copy(pixel.begin(), pixel.end(), map->m_Samples + p * map->m_Channels);
    return map;
}

// A one-row gray map, opaque, of the given gray values.
MapPtr GrayRow(const Bytes &grays) {
    Bytes samples;
    for (uint8_t g : grays)
        samples.insert(samples.end(), {g, 255});
    return MakeMap(GetDeviceGray(), static_cast<int>(grays.size()), 1, samples);
}

// Gray values of row `y` of a gray map.
Bytes GrayValues(const XPixelMap &map, int y) {
    Bytes out;
    for (int x = 0; x < map.m_Width; ++x)
        out.push_back(map.PixelAt(map.m_X + x, y)[0]);
    return out;
}

// The gray value of device column k when an image row of `grays` is stretched over `width` pixels from
// x = 0, sampled bilinearly: 16.16 steps of w / width from the pixel centres, the right neighbour clamped.
Bytes BilinearRow(const Bytes &grays, int width) {
    const int w = static_cast<int>(grays.size());
    const int64_t step = static_cast<int64_t>(static_cast<float>(double(w) / width) * 65536.0f);
    Bytes out;
    for (int k = 0; k < width; ++k) {
        const int64_t u = step * k + (step >> 1);
        const int x0 = static_cast<int>(u >> 16);
        const int x1 = std::min(x0 + 1, w - 1);
        const int fx = static_cast<int>(u & 0xFFFF);
        out.push_back(static_cast<uint8_t>(grays[x0] + ((fx * (grays[x1] - grays[x0])) >> 16)));
    }
    return out;
}

Bytes NearestRow(const Bytes &grays, int width) {
    Bytes out;
    for (int k = 0; k < width; ++k)
        out.push_back(grays[static_cast<size_t>((k + 0.5) * grays.size() / width)]);
    return out;
}

} // namespace

TEST(XDrawAffine, ExactSizeCopiesPixelForPixel) {
    const MapPtr img = MakeMap(GetDeviceRGB(), 3, 2, {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                                      10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255});
    MapPtr dst = Filled(GetDeviceRGB(), 6, 4, {200, 200, 200, 255});
    MapPtr shape(new XPixelMap(nullptr, 6, 4, nullptr));
    XPaintImage(dst.get(), kNoScissor, shape.get(), img.get(), XMatrix(3, 0, 0, 2, 1, 1), 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            const uint8_t *expected = inside ? img->PixelAt(x - 1, y - 1) : nullptr;
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(dst->PixelAt(x, y)[ch], inside ? expected[ch] : (ch == 3 ? 255 : 200))
                    << x << "," << y;
            EXPECT_EQ(shape->PixelAt(x, y)[0], inside ? 255 : 0);
        }
}

TEST(XDrawAffine, QuarterTurnTransposesPixels) {
    // Image x runs down, image y runs left: pixel (i, j) lands on device (1 - j, i).
    const MapPtr img = MakeMap(nullptr, 3, 2, {10, 20, 30, 40, 50, 60});
    MapPtr dst(new XPixelMap(nullptr, 2, 3, nullptr));
    XPaintImage(dst.get(), kNoScissor, nullptr, img.get(), XMatrix(0, 3, -2, 0, 2, 0), 255);
    EXPECT_EQ(Samples(*dst), (Bytes{40, 10, 50, 20, 60, 30}));
}

TEST(XDrawAffine, SamplingFollowsEnlargementAndInterpolation) {
    const Bytes grays{0, 255, 60};
    struct Case {
        int width;
        int interpolate;
        bool bilinear;
    };
    const Case cases[] = {
        {3, 1, false}, {2, 1, false}, {5, 1, true}, {5, 0, true}, {9, 1, true}, {9, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " interpolate " << c.interpolate);
        MapPtr img = GrayRow(grays);
        img->m_Interpolate = c.interpolate;
        MapPtr dst = Filled(GetDeviceGray(), c.width, 1, {99, 255});
        XPaintImage(dst.get(), kNoScissor, nullptr, img.get(), XMatrix(c.width, 0, 0, 1, 0, 0), 255);
        EXPECT_EQ(GrayValues(*dst, 0), c.bilinear ? BilinearRow(grays, c.width) : NearestRow(grays, c.width));
    }
}

TEST(XDrawAffine, TurnedImagesAreBilinearUnlessGrownPastTwiceWithoutInterpolation) {
    struct Case {
        double scale;
        int interpolate;
        bool onlyImageValues;
    };
    for (const Case c : {Case{1.5, 1, false}, Case{1.5, 0, false}, Case{5, 1, false}, Case{5, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " interpolate " << c.interpolate);
        MapPtr img = MakeMap(nullptr, 2, 2, {0, 255, 255, 0});
        img->m_Interpolate = c.interpolate;
        MapPtr dst(new XPixelMap(nullptr, 40, 40, nullptr));
        const XMatrix turn = XMatrix::Rotate(30);
        const double k = 2 * c.scale;
        XPaintImage(dst.get(), kNoScissor, nullptr, img.get(),
                    XMatrix(turn.a * k, turn.b * k, turn.c * k, turn.d * k, 20, 5), 255);
        const Bytes values = Samples(*dst);
        const bool between =
            std::any_of(values.begin(), values.end(), [](uint8_t v) { return v != 0 && v != 255; });
        const auto painted = std::count_if(values.begin(), values.end(), [](uint8_t v) { return v != 0; });
        EXPECT_GT(painted, 0);
        EXPECT_EQ(between, !c.onlyImageValues);
    }
}

TEST(XDrawAffine, OnlyPixelsWhoseCentreFallsInsideArePainted) {
    const MapPtr img = Filled(nullptr, 2, 2, {255});
    MapPtr dst = Filled(nullptr, 30, 30, {7});
    const XMatrix turn = XMatrix::Rotate(45);
    const XMatrix m(turn.a * 12, turn.b * 12, turn.c * 12, turn.d * 12, 15, 6);
    XPaintImage(dst.get(), kNoScissor, nullptr, img.get(), m, 255);
    const XMatrix inverse = XMatrix::Invert(m);
    int inside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const double u = inverse.a * (x + 0.5) + inverse.c * (y + 0.5) + inverse.e;
            const double v = inverse.b * (x + 0.5) + inverse.d * (y + 0.5) + inverse.f;
            const double margin = std::min({u, v, 1 - u, 1 - v});
            if (std::fabs(margin) < 0.01)
                continue; // too close to an edge for the fixed-point steps to decide alike
            const int value = dst->PixelAt(x, y)[0];
            if (margin > 0) {
                ++inside;
                EXPECT_EQ(value, 255) << x << "," << y;
            } else {
                EXPECT_EQ(value, 7) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 100);
}

TEST(XDrawAffine, ConstantAlphaAndShape) {
    const MapPtr img = MakeMap(GetDeviceRGB(), 1, 1, {100, 50, 0, 200});
    MapPtr dst = Filled(GetDeviceRGB(), 1, 1, {40, 80, 120, 160});
    MapPtr shape = Filled(nullptr, 1, 1, {30});
    XPaintImage(dst.get(), kNoScissor, shape.get(), img.get(), XMatrix(1, 0, 0, 1, 0, 0), 128);
    const int a = Mul255(128, 200);
    EXPECT_EQ(Samples(*dst), (Bytes{static_cast<uint8_t>(Mul255(128, 100) + Mul255(40, 255 - a)),
                                    static_cast<uint8_t>(Mul255(128, 50) + Mul255(80, 255 - a)),
                                    static_cast<uint8_t>(Mul255(0, 255 - a) + Mul255(120, 255 - a)),
                                    static_cast<uint8_t>(a + Mul255(160, 255 - a))}));
    EXPECT_EQ(Samples(*shape), (Bytes{static_cast<uint8_t>(a + Mul255(30, 255 - a))}));

    // Opaque drawing of a translucent pixel: source over.
    MapPtr over = Filled(GetDeviceRGB(), 1, 1, {40, 80, 120, 160});
    XPaintImage(over.get(), kNoScissor, nullptr, img.get(), XMatrix(1, 0, 0, 1, 0, 0), 255);
    EXPECT_EQ(Samples(*over),
              (Bytes{static_cast<uint8_t>(100 + Mul255(40, 55)), static_cast<uint8_t>(50 + Mul255(80, 55)),
                     static_cast<uint8_t>(Mul255(120, 55)), static_cast<uint8_t>(200 + Mul255(160, 55))}));
}

TEST(XDrawAffine, AlphaZeroAndScissorLeaveEverythingAlone) {
    const MapPtr img = Filled(GetDeviceRGB(), 2, 2, {255, 0, 0, 255});
    for (int alpha : {0, -5}) {
        MapPtr dst = Filled(GetDeviceRGB(), 4, 4, {1, 2, 3, 4});
        MapPtr shape = Filled(nullptr, 4, 4, {9});
        const Bytes before = Samples(*dst);
        XPaintImage(dst.get(), kNoScissor, shape.get(), img.get(), XMatrix(4, 0, 0, 4, 0, 0), alpha);
        EXPECT_EQ(Samples(*dst), before);
        EXPECT_EQ(Samples(*shape), Bytes(16, 9));
    }
    MapPtr dst = Filled(GetDeviceRGB(), 8, 8, {1, 2, 3, 4});
    const Bytes before = Samples(*dst);
    XPaintImage(dst.get(), XIntRect{5, 5, 8, 8}, nullptr, img.get(), XMatrix(4, 0, 0, 4, 0, 0), 255);
    EXPECT_EQ(Samples(*dst), before);
    // A scissor that meets the image box limits the painting to the overlap.
    XPaintImage(dst.get(), XIntRect{2, 3, 8, 8}, nullptr, img.get(), XMatrix(4, 0, 0, 4, 0, 0), 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst->PixelAt(x, y)[0], x >= 2 && x < 4 && y >= 3 && y < 4 ? 255 : 1) << x << "," << y;
}

TEST(XDrawAffine, ShapeMapLimitsTheArea) {
    const MapPtr img = Filled(nullptr, 1, 1, {255});
    MapPtr dst(new XPixelMap(nullptr, 6, 1, nullptr));
    MapPtr shape(new XPixelMap(nullptr, 3, 1, nullptr));
    shape->m_X = 2;
    XPaintImage(dst.get(), kNoScissor, shape.get(), img.get(), XMatrix(6, 0, 0, 1, 0, 0), 255);
    EXPECT_EQ(Samples(*dst), (Bytes{0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(Samples(*shape), (Bytes{255, 255, 255}));
}

TEST(XDrawAffine, ColourThroughMask) {
    struct Case {
        Bytes color;
        uint8_t mask;
        Bytes before, after;
        uint8_t shapeBefore, shapeAfter;
    };
    const Case cases[] = {
        // Opaque colour through a full mask: exactly the colour.
        {{200, 100, 7, 255}, 255, {0, 0, 0, 0}, {200, 100, 7, 255}, 0, 255},
        {{200, 100, 7, 255}, 255, {250, 250, 250, 255}, {200, 100, 7, 255}, 40, 255},
        // Nothing through an empty mask.
        {{200, 100, 7, 255}, 0, {10, 20, 30, 40}, {10, 20, 30, 40}, 40, 40},
        // Half mask, half colour alpha: k = (127 x 129) >> 8 = 63, the shift rounding down.
        {{200, 100, 0, 127}, 128, {0, 100, 255, 255}, {49, 100, 192, 255}, 0, 62},
    };
    for (const Case &c : cases) {
        const MapPtr mask = Filled(nullptr, 1, 1, {c.mask});
        MapPtr dst = MakeMap(GetDeviceRGB(), 1, 1, c.before);
        MapPtr shape = Filled(nullptr, 1, 1, {c.shapeBefore});
        XPaintImageWithColor(dst.get(), kNoScissor, shape.get(), mask.get(), XMatrix(1, 0, 0, 1, 0, 0),
                             c.color.data());
        EXPECT_EQ(Samples(*dst), c.after);
        EXPECT_EQ(Samples(*shape), Bytes{c.shapeAfter});
    }
    // Enlarged masks are sampled bilinearly.
    const MapPtr mask = MakeMap(nullptr, 2, 1, {0, 255});
    MapPtr dst(new XPixelMap(nullptr, 6, 1, nullptr));
    const uint8_t alphaOnly[1] = {255};
    XPaintImageWithColor(dst.get(), kNoScissor, nullptr, mask.get(), XMatrix(6, 0, 0, 1, 0, 0), alphaOnly);
    const Bytes ramp = BilinearRow({0, 255}, 6);
    Bytes expected;
    for (uint8_t m : ramp)
        expected.push_back(static_cast<uint8_t>(((m + (m >> 7)) * 255) >> 8));
    EXPECT_EQ(Samples(*dst), expected);
}

TEST(XDrawAffine, GrayAndAlphaOntoRGBA) {
    const MapPtr img = MakeMap(GetDeviceGray(), 1, 1, {90, 180});
    MapPtr dst = Filled(GetDeviceRGB(), 2, 1, {10, 20, 30, 255});
    XPaintImage(dst.get(), kNoScissor, nullptr, img.get(), XMatrix(1, 0, 0, 1, 0, 0), 255);
    const int rest = 255 - 180;
    EXPECT_EQ(Samples(*dst),
              (Bytes{static_cast<uint8_t>(90 + Mul255(10, rest)), static_cast<uint8_t>(90 + Mul255(20, rest)),
                     static_cast<uint8_t>(90 + Mul255(30, rest)),
                     static_cast<uint8_t>(180 + Mul255(255, rest)), 10, 20, 30, 255}));
    // Enlarged: bilinear, the same arithmetic per sample.
    const MapPtr ramp = MakeMap(GetDeviceGray(), 2, 1, {0, 255, 255, 255});
    MapPtr wide = Filled(GetDeviceRGB(), 6, 1, {0, 0, 0, 0});
    XPaintImage(wide.get(), kNoScissor, nullptr, ramp.get(), XMatrix(6, 0, 0, 1, 0, 0), 255);
    const Bytes grays = BilinearRow({0, 255}, 6);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(Bytes(wide->PixelAt(x, 0), wide->PixelAt(x, 0) + 4),
                  (Bytes{grays[x], grays[x], grays[x], 255}));
}

TEST(XDrawAffine, HostileMatricesDrawNothingOrStayInside) {
    const MapPtr img = Filled(GetDeviceRGB(), 3, 3, {255, 255, 255, 255});
    const double nan = std::nan("");
    const XMatrix nothing[] = {
        {nan, 0, 0, 1, 0, 0},     {1, 0, 0, 1, HUGE_VAL, 0},       {0, 0, 0, 0, 0, 0},
        {1e-9, 0, 0, 1e-9, 2, 2}, {1e300, 0, 0, 1e300, -5e299, 0}, {4, 0, 0, 4, 3e9, -3e9},
    };
    for (const XMatrix &m : nothing) {
        MapPtr dst = Filled(GetDeviceRGB(), 8, 8, {1, 2, 3, 4});
        const Bytes before = Samples(*dst);
        XPaintImage(dst.get(), kNoScissor, nullptr, img.get(), m, 255);
        EXPECT_EQ(Samples(*dst), before) << m.a << " " << m.e;
    }
    // Huge but sound: the image covers the whole map, which is painted and nothing beyond it.
    MapPtr dst = Filled(GetDeviceRGB(), 8, 8, {1, 2, 3, 4});
    XPaintImage(dst.get(), kNoScissor, nullptr, img.get(), XMatrix(1e12, 0, 0, 1e12, -5e11, -5e11), 255);
    EXPECT_EQ(Samples(*dst), Bytes(8 * 8 * 4, 255));
    MapPtr turned = Filled(GetDeviceRGB(), 8, 8, {1, 2, 3, 4});
    XPaintImage(turned.get(), kNoScissor, nullptr, img.get(), XMatrix(7e11, 7e11, -7e11, 7e11, 4, -5e11),
                255);
    EXPECT_EQ(Samples(*turned), Bytes(8 * 8 * 4, 255));
}

TEST(XDrawAffineDeath, WrongChannelCombinationsStop) {
    const MapPtr rgb = Filled(GetDeviceRGB(), 1, 1, {0, 0, 0, 255});
    const MapPtr gray = Filled(GetDeviceGray(), 1, 1, {0, 255});
    MapPtr cmyk = Filled(GetDeviceCMYK(), 1, 1, {0, 0, 0, 0, 255});
    MapPtr dst = Filled(GetDeviceRGB(), 1, 1, {0, 0, 0, 255});
    const uint8_t color[4] = {1, 2, 3, 255};
    EXPECT_DEATH(XPaintImage(cmyk.get(), kNoScissor, nullptr, rgb.get(), XMatrix(), 255),
                 "dst->GetChannels\\(\\) == img->GetChannels\\(\\) \\|\\| \\(dst->GetChannels\\(\\) == 4 && "
                 "img->GetChannels\\(\\) == 2\\)");
    EXPECT_DEATH(XPaintImageWithColor(dst.get(), kNoScissor, nullptr, rgb.get(), XMatrix(), color),
                 "img->GetChannels\\(\\) == 1");
    EXPECT_DEATH(PaintImage(dst.get(), kNoScissor, nullptr, gray.get(), XMatrix(), color, 255), "!color");
}
