#include "shade/PaintShadedTriangle.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

XShadeVertex V(double x, double y, double value) {
    XShadeVertex v;
    v.x = x;
    v.y = y;
    v.v[0] = value;
    return v;
}

// A gray map over (0, 0, 10, 10) whose pixels all read (7, 9) before painting.
XPixelMapPtr Canvas() {
    XPixelMapPtr map(new XPixelMap(GetDeviceGray(), XIntRect{0, 0, 10, 10}, nullptr));
    for (int64_t i = 0; i < 100; ++i) {
        map->m_Samples[2 * i] = 7;
        map->m_Samples[2 * i + 1] = 9;
    }
    return map;
}

} // namespace

TEST(PaintShadedTriangle, FillsTheSpansAndInterpolatesExactly) {
    XPixelMapPtr map = Canvas();
    // The value is 16 x across the triangle x + y < 8.
    PaintShadedTriangle(*map, V(0, 0, 0), V(8, 0, 128), V(0, 8, 0), 1, XIntRect{0, 0, 10, 10});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const uint8_t *p = map->PixelAt(x, y);
            if (x + y < 8) {
                EXPECT_EQ(p[0], 16 * x);
                EXPECT_EQ(p[1], 255);
            } else {
                EXPECT_EQ(p[0], 7);
                EXPECT_EQ(p[1], 9);
            }
        }
}

TEST(PaintShadedTriangle, PaintsOnlyInsideTheClipWithValuesAtTheCutEdges) {
    XPixelMapPtr map = Canvas();
    PaintShadedTriangle(*map, V(-20, -4, 0), V(40, -4, 240), V(-20, 60, 0), 1, XIntRect{2, 1, 6, 5});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const uint8_t *p = map->PixelAt(x, y);
            if (x >= 2 && x < 6 && y >= 1 && y < 5) {
                EXPECT_NEAR(p[0], 4 * (x + 20), 1);
                EXPECT_EQ(p[1], 255);
            } else {
                EXPECT_EQ(p[0], 7);
            }
        }
}

TEST(PaintShadedTriangle, DegenerateAndNonFiniteTrianglesPaintNothing) {
    struct Case {
        const char *name;
        XShadeVertex a, b, c;
    };
    const Case cases[] = {
        {"one scanline", V(1, 3.2, 0), V(9, 3.4, 0), V(4, 2.6, 0)},
        {"NaN corner", V(NAN, 0, 0), V(9, 0, 0), V(0, 9, 0)},
        {"infinite value", V(0, 0, INFINITY), V(9, 0, 0), V(0, 9, 0)},
        {"outside the clip", V(20, 20, 0), V(30, 20, 0), V(20, 30, 0)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        XPixelMapPtr map = Canvas();
        PaintShadedTriangle(*map, test.a, test.b, test.c, 1, XIntRect{0, 0, 10, 10});
        for (int64_t i = 0; i < 100; ++i)
            ASSERT_EQ(map->m_Samples[2 * i + 1], 9);
    }
}

TEST(PaintShadedTriangle, HugeCoordinatesAreClippedBeforeFixedPoint) {
    XPixelMapPtr map = Canvas();
    PaintShadedTriangle(*map, V(-1e12, -1e12, 50), V(1e12, -1e12, 50), V(0, 1e12, 50), 1,
                        XIntRect{0, 0, 10, 10});
    for (int64_t i = 0; i < 100; ++i) {
        EXPECT_EQ(map->m_Samples[2 * i], 50);
        EXPECT_EQ(map->m_Samples[2 * i + 1], 255);
    }
}
