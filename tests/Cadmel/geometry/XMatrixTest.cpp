#include "geometry/XMatrix.h"
#include "geometry/XIntRect.h"
#include "geometry/XPoint.h"

#include "GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

XPoint Mapped(const XMatrix &m, double x, double y) {
    return XPoint(x, y).Transform(m);
}

void ExpectNear(const XMatrix &actual, const XMatrix &expected, double tolerance) {
    EXPECT_NEAR(actual.a, expected.a, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.c, expected.c, tolerance);
    EXPECT_NEAR(actual.d, expected.d, tolerance);
    EXPECT_NEAR(actual.e, expected.e, tolerance);
    EXPECT_NEAR(actual.f, expected.f, tolerance);
}

} // namespace

TEST(XMatrix, DefaultIsIdentity) {
    EXPECT_EQ(XMatrix(), XMatrix(1, 0, 0, 1, 0, 0));
}

TEST(XMatrix, RotateIsExactAtQuarterTurns) {
    struct Case {
        double degrees;
        XMatrix expected;
    };
    const Case cases[] = {
        {0, {1, 0, 0, 1, 0, 0}},          {90, {0, 1, -1, 0, 0, 0}},
        {180, {-1, 0, 0, -1, 0, 0}},      {270, {0, -1, 1, 0, 0, 0}},
        {-90, {0, -1, 1, 0, 0, 0}},       {630, {0, -1, 1, 0, 0, 0}},
        {360, {1, 0, 0, 1, 0, 0}},        {-360, {1, 0, 0, 1, 0, 0}},
        {90 + 1e-8, {0, 1, -1, 0, 0, 0}}, {-720 - 180, {-1, 0, 0, -1, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMatrix::Rotate(c.degrees), c.expected) << c.degrees;
}

TEST(XMatrix, RotateUsesSineAndCosineElsewhere) {
    const double r = 30 * 3.141592653589793 / 180;
    ExpectNear(XMatrix::Rotate(30), {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0}, 1e-15);
    ExpectNear(XMatrix::Rotate(30 + 3600), XMatrix::Rotate(30), 1e-12);
    ExpectNear(XMatrix::Rotate(-330), XMatrix::Rotate(30), 1e-12);
    // Positive angles turn the x axis towards the y axis.
    const XPoint p = Mapped(XMatrix::Rotate(45), 1, 0);
    EXPECT_NEAR(p.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(p.y, std::sqrt(0.5), 1e-15);
}

TEST(XMatrix, RotateOfHugeOrNonFiniteAnglesReturns) {
    const XMatrix huge = XMatrix::Rotate(1e300);
    EXPECT_LE(std::fabs(huge.a), 1.0);
    EXPECT_NEAR(huge.a * huge.a + huge.b * huge.b, 1.0, 1e-12);
    EXPECT_TRUE(std::isnan(XMatrix::Rotate(kInf).a));
    EXPECT_TRUE(std::isnan(XMatrix::Rotate(kNaN).a));
}

TEST(XMatrix, ConcatAppliesTheFirstMatrixFirst) {
    const XMatrix scale(2, 0, 0, 2, 0, 0), translate(1, 0, 0, 1, 10, 0);
    EXPECT_EQ(Mapped(XMatrix::Concat(scale, translate), 1, 1), XPoint(12, 2));
    EXPECT_EQ(Mapped(XMatrix::Concat(translate, scale), 1, 1), XPoint(22, 2));
    EXPECT_EQ(XMatrix(scale, translate), XMatrix::Concat(scale, translate));
}

TEST(XMatrix, ConcatMatchesMappingTwice) {
    const XMatrix one(1.5, 0.25, -0.5, 2, 3, -4), two(0.5, -1, 2, 0.75, -6, 7);
    const XPoint direct = Mapped(XMatrix::Concat(one, two), 3, 5);
    const XPoint twice = Mapped(two, Mapped(one, 3, 5).x, Mapped(one, 3, 5).y);
    EXPECT_NEAR(direct.x, twice.x, 1e-12);
    EXPECT_NEAR(direct.y, twice.y, 1e-12);
}

TEST(XMatrix, InvertUndoesTheMatrix) {
    const XMatrix cases[] = {
        {1, 0, 0, 1, 0, 0},          {2, 0, 0, 4, 10, -20},    {0, 1, -1, 0, 5, 6},
        {1.5, 0.25, -0.5, 2, 3, -4}, {-3, 0, 0, 0.01, 1e4, 1}, {0.001, 0.002, -0.003, 0.004, 7, 8},
    };
    for (const XMatrix &m : cases) {
        const XMatrix inverse = XMatrix::Invert(m);
        ExpectNear(XMatrix::Concat(m, inverse), XMatrix(), 1e-9);
        ExpectNear(XMatrix::Concat(inverse, m), XMatrix(), 1e-9);
    }
}

TEST(XMatrix, InvertReturnsSingularAndNonFiniteMatricesUnchanged) {
    const XMatrix cases[] = {
        {1e-4, 0, 0, 1e-4, 5, 6},   // determinant 1e-8
        {0, 0, 0, 0, 1, 2},         // all zero
        {1, 2, 2, 4, 0, 0},         // rank one
        {kNaN, 0, 0, 1, 0, 0},      // determinant NaN
        {kInf, 0, 0, 1, 0, 0},      // determinant infinite
        {1e200, 0, 0, 1e200, 0, 0}, // determinant overflows
        {1, 0, 0, 1, kInf, 0},      // translation not finite
    };
    for (const XMatrix &m : cases) {
        const XMatrix inverse = XMatrix::Invert(m);
        EXPECT_EQ(std::memcmp(&inverse, &m, sizeof m), 0) << m.a << " " << m.d;
    }
}

TEST(XMatrix, MaxExpansionIsLargestLinearCoefficient) {
    EXPECT_EQ(XMatrix::MaxExpansion({1, -7, 3, 2, 100, 200}), 7);
    EXPECT_EQ(XMatrix::MaxExpansion({-0.5, 0, 0, 0.25, 0, 0}), 0.5);
}

TEST(XMatrix, GridFitSnapsAxisAlignedMatricesToWholePixels) {
    struct Case {
        XMatrix in;
        double tolerance;
        XMatrix expected;
    };
    const Case cases[] = {
        // The near edge moves out to a pixel boundary and the extent rounds up.
        {{100.4, 0, 0, 50, 10.3, 20}, 0.001, {101, 0, 0, 50, 10, 20}},
        // Flipped: the near edge is the larger coordinate.
        {{-100.4, 0, 0, 50, 110.3, 20}, 0.001, {-102, 0, 0, 50, 111, 20}},
        // Negative offsets move down.
        {{10.2, 0, 0, 10, -10.3, 0}, 0.001, {11, 0, 0, 10, -11, 0}},
        // Within the tolerance of a boundary nothing moves across it.
        {{100.0004, 0, 0, 50, 10.0003, 20}, 0.001, {100, 0, 0, 50, 10, 20}},
        {{99.9995, 0, 0, 50, 10.0003, 20}, 0.001, {100, 0, 0, 50, 10, 20}},
        {{100.005, 0, 0, 50.005, 10, 20}, 0.01, {100, 0, 0, 50, 10, 20}},
        {{100.005, 0, 0, 50.005, 10, 20}, 0.001, {101, 0, 0, 51, 10, 20}},
        // Quarter turn: (b, f) then (c, e).
        {{0, 50.5, -100.4, 0, 110.3, 20.2}, 0.001, {0, 51, -102, 0, 111, 20}},
        // Zero scale stays.
        {{0, 0, 0, 0, 10.5, 3.5}, 0.001, {0, 0, 0, 0, 10.5, 3.5}},
        // Rotated or sheared: unchanged.
        {{10.5, 1, 0, 10.5, 0.5, 0.5}, 0.001, {10.5, 1, 0, 10.5, 0.5, 0.5}},
        // Beyond the int32 range: unchanged.
        {{10.5, 0, 0, 10.5, 1e12, 3e9}, 0.001, {10.5, 0, 0, 10.5, 1e12, 3e9}},
    };
    for (const Case &c : cases) {
        XMatrix m = c.in;
        XMatrix::GridFit(m, c.tolerance);
        ExpectNear(m, c.expected, 1e-12);
    }
}

TEST(XMatrix, GridFitLeavesNonFiniteValuesAlone) {
    XMatrix m(kNaN, 0, 0, 10.5, kInf, 2.5);
    XMatrix::GridFit(m, 0.001);
    EXPECT_TRUE(std::isnan(m.a));
    EXPECT_EQ(m.e, kInf);
    EXPECT_EQ(m.d, 11);
    EXPECT_EQ(m.f, 2);
}

TEST(XMatrix, TransformIntRectBoundsTheCornersTruncatedTowardZero) {
    struct Case {
        XMatrix m;
        XIntRect in;
        XIntRect expected;
    };
    const Case cases[] = {
        {{1.5, 0, 0, 1.5, -0.2, 0.2}, {0, 0, 3, 3}, {0, 0, 4, 4}},
        {{0, 1, -1, 0, 0, 0}, {1, 2, 3, 4}, {-4, 1, -2, 3}},
        {{1, 0, 0, 1, 0.5, -0.5}, {-3, -3, 3, 3}, {-2, -3, 3, 2}},
        {{1e10, 0, 0, 1e10, 0, 0}, {-1, -1, 1, 1}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {{kNaN, 0, 0, 1, 0, 0}, {0, 0, 3, 3}, {0, 0, 0, 3}},
        {{5, 0, 0, 5, 100, 100}, XIntRect::Infinite(), XIntRect::Infinite()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XMatrix::TransformIntRect(c.m, c.in), c.expected) << c.in.x1 << "," << c.in.y1;
}

TEST(XMatrix, TranslateAndScaleMapPoints) {
    struct Case {
        XMatrix m, expected;
        XPoint from, to;
    };
    const Case cases[] = {
        {XMatrix::Translate(3, -4), {1, 0, 0, 1, 3, -4}, {1, 2}, {4, -2}},
        {XMatrix::Translate(0, 0), XMatrix(), {1, 2}, {1, 2}},
        {XMatrix::Scale(2, -0.5), {2, 0, 0, -0.5, 0, 0}, {3, 4}, {6, -2}},
        {XMatrix::Scale(1, 1), XMatrix(), {3, 4}, {3, 4}},
        {XMatrix::Scale(0, 2), {0, 0, 0, 2, 0, 0}, {3, 4}, {0, 8}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.m, c.expected) << c.m;
        EXPECT_EQ(Mapped(c.m, c.from.x, c.from.y), c.to) << c.m;
    }
}

TEST(XMatrix, IsFiniteNeedsAllSixValuesFinite) {
    struct Case {
        XMatrix m;
        bool finite;
    };
    const Case cases[] = {
        {XMatrix(), true},
        {{0, 0, 0, 0, 0, 0}, true},
        {{1e308, -1e308, 1e-308, 5, -7, 9}, true},
        {{kInf, 0, 0, 1, 0, 0}, false},
        {{1, -kInf, 0, 1, 0, 0}, false},
        {{1, 0, kNaN, 1, 0, 0}, false},
        {{1, 0, 0, kInf, 0, 0}, false},
        {{1, 0, 0, 1, kNaN, 0}, false},
        {{1, 0, 0, 1, 0, -kInf}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.m.IsFinite(), c.finite) << c.m;
}
