#include "XException.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/XPixelMap.h"
#include "shade/BuildShadeColorTable.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// An RGB shade with the colour table of a red-to-blue ramp, both opaque.
void MakeGradient(XShade &shade, int32_t type) {
    shade.m_ColorSpace = GetDeviceRGB();
    shade.m_ColorSpace->Retain();
    shade.m_Type = type;
    shade.m_BBox = XRect::Infinite();
    const double stops[] = {0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    BuildShadeColorTable(shade, stops, 2);
}

XPixelMapPtr Target(int32_t width, int32_t height) {
    return XPixelMapPtr(new XPixelMap(GetDeviceRGB(), XIntRect{0, 0, width, height}, nullptr));
}

// The table entry a pixel shows: red falls from 255 as the index rises.
int IndexAt(const XPixelMap &map, int x, int y) {
    return map.PixelAt(x, y)[2];
}

bool Painted(const XPixelMap &map, int x, int y) {
    return map.PixelAt(x, y)[3] == 255;
}

} // namespace

TEST(ShadePaint, LinearBandCoversTheAxisOnlyAndRamps) {
    XShade shade;
    MakeGradient(shade, XShade::kLinear);
    shade.SetGeometry(5, 0, 0, 15, 0, 0);
    XPixelMapPtr target = Target(20, 4);
    shade.Paint(XMatrix(), *target, XIntRect::Infinite());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const bool inBand = x >= 5 && x < 15;
            ASSERT_EQ(Painted(*target, x, y), inBand);
            if (!inBand)
                continue;
            const uint8_t *p = target->PixelAt(x, y);
            // Index 25.5 per pixel from the axis start; red and blue add up to the full value.
            EXPECT_NEAR(p[2], (x - 5) * 25.5, 2);
            EXPECT_NEAR(p[0] + p[2], 255, 1);
            EXPECT_EQ(p[1], 0);
        }
}

TEST(ShadePaint, ExtendedLinearShadeCoversTheWholeArea) {
    XShade shade;
    MakeGradient(shade, XShade::kLinear);
    shade.SetGeometry(5, 0, 0, 15, 0, 0);
    shade.m_ExtendStart = shade.m_ExtendEnd = 1;
    XPixelMapPtr target = Target(20, 4);
    shade.Paint(XMatrix(), *target, XIntRect{0, 0, 20, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_TRUE(Painted(*target, x, y));
            if (x < 5) {
                EXPECT_EQ(IndexAt(*target, x, y), 0);
            }
            if (x >= 15) {
                EXPECT_EQ(IndexAt(*target, x, y), 255);
            }
        }
}

TEST(ShadePaint, PaintingStaysInsideTheArea) {
    XShade shade;
    MakeGradient(shade, XShade::kLinear);
    shade.SetGeometry(0, 0, 0, 20, 0, 0);
    shade.m_ExtendStart = shade.m_ExtendEnd = 1;
    XPixelMapPtr target = Target(20, 10);
    shade.Paint(XMatrix::Scale(2, 2), *target, XIntRect{3, 2, 8, 6});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
            ASSERT_EQ(Painted(*target, x, y), inside) << x << ", " << y;
            if (inside) {
                EXPECT_NEAR(IndexAt(*target, x, y), x * 255 / 40.0, 2);
            }
        }
}

TEST(ShadePaint, RadialShadeFillsTheStartCircleToTheApex) {
    XShade shade;
    MakeGradient(shade, XShade::kRadial);
    shade.SetGeometry(40, 40, 8, 40, 40, 32);
    shade.m_ExtendStart = 1;
    XPixelMapPtr target = Target(80, 80);
    shade.Paint(XMatrix(), *target, XIntRect::Infinite());
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // Spans sample at the pixel's integer corner.
            const double r = std::hypot(x - 40, y - 40);
            if (r < 6) {
                EXPECT_EQ(IndexAt(*target, x, y), 0);
            } else if (r > 10 && r < 30) {
                EXPECT_NEAR(IndexAt(*target, x, y), (r - 8) / 24 * 255, 16);
            } else if (r > 34) {
                EXPECT_FALSE(Painted(*target, x, y));
            }
        }
}

TEST(ShadePaint, EqualRadiiExtendTheEndFarAway) {
    XShade shade;
    MakeGradient(shade, XShade::kRadial);
    shade.SetGeometry(2, 5, 3, 6, 5, 3);
    shade.m_ExtendEnd = 1;
    XPixelMapPtr target = Target(200, 10);
    shade.Paint(XMatrix(), *target, XIntRect::Infinite());
    EXPECT_EQ(IndexAt(*target, 190, 5), 255);
    EXPECT_TRUE(Painted(*target, 3, 5));
    EXPECT_FALSE(Painted(*target, 100, 0));
}

TEST(ShadePaint, TransparentTableEntriesLeaveTheTarget) {
    XShade shade;
    MakeGradient(shade, XShade::kLinear);
    const double stops[] = {0, 0, 1, 0, 0.5, 1, 0, 1, 0, 0.5};
    BuildShadeColorTable(shade, stops, 2);
    shade.SetGeometry(0, 0, 0, 10, 0, 0);
    shade.m_ExtendStart = shade.m_ExtendEnd = 1;
    XPixelMapPtr target = Target(10, 1);
    target->ClearWithValue(255);
    shade.Paint(XMatrix(), *target, XIntRect::Infinite());
    // Half-transparent green over white: premultiplied green 128 plus half the white.
    const uint8_t *p = target->PixelAt(5, 0);
    EXPECT_NEAR(p[0], 127, 1);
    EXPECT_NEAR(p[1], 255, 1);
    EXPECT_NEAR(p[2], 127, 1);
    EXPECT_EQ(p[3], 255);
}

TEST(ShadePaint, FunctionShadePaintsItsSamplesWithoutTable) {
    XShade shade;
    shade.m_ColorSpace = GetDeviceGray();
    shade.m_ColorSpace->Retain();
    shade.m_Type = XShade::kFunctionBased;
    shade.m_BBox = XRect::Infinite();
    shade.m_XSteps = 1;
    shade.m_YSteps = 1;
    shade.m_DomainX0 = 0;
    shade.m_DomainY0 = 0;
    shade.m_DomainX1 = 1;
    shade.m_DomainY1 = 1;
    // Gray 0 on the left, 128/255 on the right.
    const double samples[] = {0, 128 / 255.0, 0, 128 / 255.0};
    shade.m_Samples = samples;
    XPixelMapPtr target(new XPixelMap(GetDeviceGray(), XIntRect{0, 0, 8, 8}, nullptr));
    shade.Paint(XMatrix::Scale(8, 8), *target, XIntRect::Infinite());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t *p = target->PixelAt(x, y);
            EXPECT_NEAR(p[0], 16 * x, 1) << x << ", " << y;
            EXPECT_EQ(p[1], 255);
        }
}

TEST(ShadePaint, UnknownKindsAndNonFiniteMatricesAreRefused) {
    XShade shade;
    MakeGradient(shade, XShade::kLinear);
    shade.SetGeometry(0, 0, 0, 10, 0, 0);
    XPixelMapPtr target = Target(4, 4);
    shade.m_Type = 2;
    try {
        shade.Paint(XMatrix(), *target, XIntRect::Infinite());
        ADD_FAILURE() << "type 2 painted";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kShadeUnknownType);
    }
    shade.m_Type = XShade::kLinear;
    try {
        shade.Paint(XMatrix(NAN, 0, 0, 1, 0, 0), *target, XIntRect::Infinite());
        ADD_FAILURE() << "NaN matrix painted";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kShadeBadParameters);
    }
    // NaN geometry gives triangles the painter refuses.
    shade.SetGeometry(NAN, 0, 0, 10, 0, 0);
    shade.Paint(XMatrix(), *target, XIntRect::Infinite());
    for (int64_t i = 0; i < 16; ++i)
        EXPECT_EQ(target->m_Samples[4 * i + 3], 0);
}
