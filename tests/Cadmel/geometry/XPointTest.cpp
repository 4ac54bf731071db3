#include "geometry/XPoint.h"
#include "geometry/XMatrix.h"

#include "GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(XPoint, TransformMapsInPlace) {
    XPoint p(3, 5);
    p.Transform(XMatrix(2, 1, -1, 3, 10, 20));
    EXPECT_EQ(p, XPoint(2 * 3 - 5 + 10, 3 + 3 * 5 + 20));
}

TEST(XPoint, TransformVectorIgnoresTheTranslation) {
    EXPECT_EQ(XPoint::TransformVector(XMatrix(2, 1, -1, 3, 10, 20), XPoint(3, 5)), XPoint(1, 18));
}

TEST(XPoint, SetStoresBothValues) {
    XPoint p;
    p.Set(-1.5, 2.5);
    EXPECT_EQ(p, XPoint(-1.5, 2.5));
}

TEST(AngleBetweenVectors, IsSignedByTheTurnDirection) {
    constexpr double pi = 3.141592653589793;
    struct Case {
        XPoint u, v;
        double expected;
    };
    const Case cases[] = {
        {{1, 0}, {0, -1}, -pi / 2}, {{1, 0}, {-1, 0}, pi},         {{1, 0}, {0, 1}, pi / 2},
        {{1, 0}, {1, 0}, 0},        {{0, 2}, {3, 3}, -pi / 4},     {{-1, 0}, {0, -5}, pi / 2},
        {{2, 0}, {-3, 0}, pi},      {{1, 0}, {-1, 1}, 3 * pi / 4},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(AngleBetweenVectors(c.u, c.v), c.expected, 1e-12) << c.u.x << "," << c.u.y;
}

TEST(AngleBetweenVectors, StaysDefinedWhenRoundingPushesTheCosineOutOfRange) {
    // Rounding makes the cosine of these parallel vectors 1.0000000000000002.
    const XPoint u(-0.731, 0.695), v(-0.731 * 3, 0.695 * 3);
    EXPECT_EQ(AngleBetweenVectors(u, v), 0);
    EXPECT_NEAR(AngleBetweenVectors(u, XPoint(-v.x, -v.y)), 3.141592653589793, 1e-12);
}

TEST(AngleBetweenVectors, ZeroVectorGivesNaN) {
    EXPECT_TRUE(std::isnan(AngleBetweenVectors({0, 0}, {1, 0})));
}
