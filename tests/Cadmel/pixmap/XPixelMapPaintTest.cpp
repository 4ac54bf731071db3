#include "PixmapTestSupport.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/Div255.h"
#include "raster/XBlendModes.h"

#include <gtest/gtest.h>

#include <vector>

using pixmaptest::MakeMap;
using pixmaptest::MapPtr;
using pixmaptest::Samples;
using Bytes = std::vector<uint8_t>;

namespace {

MapPtr GrayAt(int32_t x, int32_t y, int32_t w, int32_t h, const Bytes &samples) {
    MapPtr map = MakeMap(GetDeviceGray(), w, h, samples);
    map->m_X = x;
    map->m_Y = y;
    return map;
}

// A one-channel shape map with the given bytes.
MapPtr Shape(const Bytes &bytes) {
    return MakeMap(nullptr, static_cast<int32_t>(bytes.size()), 1, bytes);
}

} // namespace

TEST(XPixelMapPaint, PaintCoversTheCommonArea) {
    const MapPtr src = GrayAt(1, 0, 2, 1, {200, 255, 100, 128});
    MapPtr dst = GrayAt(0, 0, 2, 1, {10, 255, 20, 255});
    src->Paint(dst.get(), 255);
    // Pixel 1 of dst meets pixel 0 of src (opaque): copied. Pixel 0 is outside src.
    EXPECT_EQ(Samples(*dst), (Bytes{10, 255, 200, 255}));
}

TEST(XPixelMapPaint, PaintWithRectCutsTheRectangle) {
    const MapPtr src = GrayAt(0, 0, 4, 1, Bytes(8, 255));
    MapPtr dst = GrayAt(2, 0, 4, 1, Bytes(8, 0));
    XIntRect rect{-5, -5, 4, 5};
    src->PaintWithRect(dst.get(), 255, rect);
    EXPECT_EQ(rect, (XIntRect{2, 0, 4, 1}));
    EXPECT_EQ(Samples(*dst), (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(XPixelMapPaint, PaintWithMaskUsesMaskPerPixel) {
    const MapPtr src = GrayAt(0, 0, 3, 1, {200, 255, 200, 255, 200, 255});
    MapPtr dst = GrayAt(0, 0, 3, 1, {10, 255, 10, 255, 10, 255});
    MapPtr mask(new XPixelMap(nullptr, 3, 1, nullptr));
    mask->m_Samples[0] = 0;
    mask->m_Samples[1] = 255;
    mask->m_Samples[2] = 128;
    src->PaintWithMask(dst.get(), mask.get());
    // Mask 128: m = 129, t = s256(255 - 128) = 127: (129 x 200 >> 8) + (10 x 127 >> 8) = 100 + 4, alpha
    // (129 x 255 >> 8) + (255 x 127 >> 8) = 128 + 126
    EXPECT_EQ(Samples(*dst), (Bytes{10, 255, 200, 255, 104, 254}));
}

TEST(XPixelMapPaint, PaintScanInterpolatesFixedPoint) {
    MapPtr map(new XPixelMap(GetDeviceGray(), 8, 2, nullptr));
    const int32_t start[1] = {10 << 16}, end[1] = {50 << 16};
    map->PaintScan(1, 2, 6, start, end, 1);
    const Bytes all = Samples(*map);
    const Bytes row1(all.begin() + 16, all.end());
    // step = 40 / 4 = 10 per pixel
    EXPECT_EQ(row1, (Bytes{0, 0, 0, 0, 10, 255, 20, 255, 30, 255, 40, 255, 0, 0, 0, 0}));
    map->PaintScan(0, 5, 5, start, end, 1);
    EXPECT_EQ(Samples(*map), all);
    EXPECT_DEATH(map->PaintScan(0, 5, 9, start, end, 1), "x2 <= m_X \\+ m_Width");
    EXPECT_DEATH(map->PaintScan(0, 5, 4, start, end, 1), "w >= 0");
}

TEST(XPixelMapBlend, IsolatedModesOnOpaquePixels) {
    struct Case {
        int mode;
        Bytes source, backdrop, expected;
    };
    const Case cases[] = {
        {kBlendNormal, {10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 255}},
        {kBlendMultiply, {255, 255, 255, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {kBlendDifference, {90, 80, 70, 255}, {90, 80, 70, 255}, {0, 0, 0, 255}},
        {kBlendScreen, {0, 0, 0, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {kBlendLuminosity, {128, 128, 128, 255}, {128, 128, 128, 255}, {128, 128, 128, 255}},
    };
    for (const Case &c : cases) {
        MapPtr src = MakeMap(GetDeviceRGB(), 1, 1, c.source);
        MapPtr dst = MakeMap(GetDeviceRGB(), 1, 1, c.backdrop);
        src->Blend(dst.get(), 255, c.mode, true, nullptr);
        EXPECT_EQ(Samples(*dst), c.expected) << "mode " << c.mode;
    }
}

TEST(XPixelMapBlend, IsolatedAlphaScalesTheSourceInPlace) {
    MapPtr src = MakeMap(GetDeviceGray(), 1, 1, {200, 255});
    MapPtr dst = MakeMap(GetDeviceGray(), 1, 1, {0, 0});
    src->Blend(dst.get(), 128, kBlendNormal, true, nullptr);
    // 128 x 200 = 25600: ((25600 + 128) >> 8) + 25600 + 128 >> 8 = 100; alpha 128
    EXPECT_EQ(Samples(*src), (Bytes{100, 128}));
    EXPECT_EQ(Samples(*dst), (Bytes{100, 128}));
}

TEST(XPixelMapBlend, NonSeparableModeOnGrayActsAsNormal) {
    const Bytes source = {60, 200}, backdrop = {220, 255};
    MapPtr viaColour = MakeMap(GetDeviceGray(), 1, 1, backdrop);
    MapPtr viaNormal = MakeMap(GetDeviceGray(), 1, 1, backdrop);
    MakeMap(GetDeviceGray(), 1, 1, source)->Blend(viaColour.get(), 255, kBlendColor, true, nullptr);
    MakeMap(GetDeviceGray(), 1, 1, source)->Blend(viaNormal.get(), 255, kBlendNormal, true, nullptr);
    EXPECT_EQ(Samples(*viaColour), Samples(*viaNormal));
    EXPECT_NE(Samples(*viaNormal), backdrop);
}

TEST(XPixelMapBlend, NonIsolatedThroughShape) {
    // Mode 0 at full alpha copies the source where the shape is set.
    MapPtr src = MakeMap(GetDeviceGray(), 2, 1, {30, 255, 40, 255});
    MapPtr dst = MakeMap(GetDeviceGray(), 2, 1, {200, 255, 200, 255});
    const MapPtr shape = Shape({255, 0});
    src->Blend(dst.get(), 255, kBlendNormal, false, shape.get());
    EXPECT_EQ(Samples(*dst), (Bytes{30, 255, 200, 255}));

    // Multiply of opaque pixels with full shape is the plain multiply.
    MapPtr rgb = MakeMap(GetDeviceRGB(), 1, 1, {200, 100, 50, 255});
    MapPtr backdrop = MakeMap(GetDeviceRGB(), 1, 1, {100, 200, 250, 255});
    const MapPtr full = Shape({255});
    rgb->Blend(backdrop.get(), 255, kBlendMultiply, false, full.get());
    EXPECT_EQ(Samples(*backdrop),
              (Bytes{static_cast<uint8_t>(Mul255(200, 100)), static_cast<uint8_t>(Mul255(100, 200)),
                     static_cast<uint8_t>(Mul255(50, 250)), 255}));

    // Onto a transparent backdrop the source arrives at the group alpha times the shape.
    MapPtr clear = MakeMap(GetDeviceGray(), 1, 1, {0, 0});
    MakeMap(GetDeviceGray(), 1, 1, {200, 255})->Blend(clear.get(), 128, kBlendScreen, false, full.get());
    EXPECT_EQ(Samples(*clear), (Bytes{static_cast<uint8_t>(Div255(128 * 200)), 128}));
}

TEST(XPixelMapBlend, NonIsolatedNonSeparableKeepsPremultipliedRange) {
    MapPtr src = MakeMap(GetDeviceRGB(), 1, 1, {200, 40, 40, 255});
    MapPtr dst = MakeMap(GetDeviceRGB(), 1, 1, {20, 60, 30, 100});
    const MapPtr full = Shape({255});
    src->Blend(dst.get(), 255, kBlendHue, false, full.get());
    const Bytes out = Samples(*dst);
    EXPECT_EQ(out[3], 255);
    // Over a mostly transparent backdrop the opaque source dominates: red stays the largest component.
    EXPECT_GT(out[0], out[1]);
    EXPECT_GT(out[0], out[2]);
    EXPECT_GT(out[0], 100);
}
