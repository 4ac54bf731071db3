#include "geometry/XRect.h"
#include "geometry/XIntRect.h"

#include "GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const XRect kInfinite = XRect::Infinite();
const XRect kEmpty = XRect::Empty();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(XRect, SentinelsHaveTheirFixedValues) {
    EXPECT_EQ(kInfinite, (XRect{1, 1, -1, -1}));
    EXPECT_EQ(kEmpty, (XRect{0, 0, 0, 0}));
    EXPECT_TRUE((XRect{1, 1, -1, -1}).IsInfinite());
    EXPECT_TRUE(XRect().IsEmpty());
    EXPECT_FALSE((XRect{0, 0, 0, 1}).IsEmpty());
}

TEST(XRect, IntersectKeepsTouchingEdgesAndHonoursSentinels) {
    struct Case {
        XRect r, s, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, kEmpty},
        {{0, 0, 10, 10}, {0, 10.5, 10, 20}, kEmpty},
        {{-5, -5, 5, 5}, {-1, -10, 1, 10}, {-1, -5, 1, 5}},
        {kInfinite, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{2, 3, 4, 5}, kInfinite, {2, 3, 4, 5}},
        {kInfinite, kInfinite, kInfinite},
        {kInfinite, kEmpty, kEmpty},
        {kEmpty, {-1, -1, 1, 1}, kEmpty},
        {{-1, -1, 1, 1}, kEmpty, kEmpty},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XRect::Intersect(c.r, c.s), c.expected) << c.r << " x " << c.s;
        EXPECT_EQ(XRect::Intersect(c.s, c.r), c.expected) << c.s << " x " << c.r;
    }
}

TEST(XRect, UnionIsAbsorbedByInfiniteAndIgnoresEmpty) {
    struct Case {
        XRect r, s, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}},
        {{-3, 4, -1, 6}, {2, -8, 3, -7}, {-3, -8, 3, 6}},
        {{0, 0, 10, 10}, kInfinite, kInfinite},
        {kInfinite, kEmpty, kInfinite},
        {kEmpty, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {kEmpty, kEmpty, kEmpty},
        // An ordinary rectangle touching the origin is not confused with the empty one.
        {{0, 0, 0, 5}, {3, 3, 4, 4}, {0, 0, 4, 5}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XRect::Union(c.r, c.s), c.expected) << c.r << " u " << c.s;
        EXPECT_EQ(XRect::Union(c.s, c.r), c.expected) << c.s << " u " << c.r;
    }
}

TEST(XRect, TransformBoundsTheMappedCorners) {
    struct Case {
        XMatrix m;
        XRect r, expected;
    };
    const Case cases[] = {
        {{2, 0, 0, 3, 10, 20}, {1, 1, 2, 2}, {12, 23, 14, 26}},
        {{0, 1, -1, 0, 0, 0}, {1, 2, 3, 4}, {-4, 1, -2, 3}},
        {{-1, 0, 0, -1, 0, 0}, {1, 2, 3, 4}, {-3, -4, -1, -2}},
        {{1, 1, -1, 1, 0, 0}, {0, 0, 1, 1}, {-1, 0, 1, 2}},
        {{5, 0, 0, 5, 7, 8}, kEmpty, {7, 8, 7, 8}},
        {{5, 0, 0, 5, 7, 8}, kInfinite, kInfinite},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XRect::Transform(c.m, c.r), c.expected) << c.r;
}

TEST(XRect, IncludePointGrowsWithoutSentinelRules) {
    EXPECT_EQ(XRect::IncludePoint({0, 0, 1, 1}, {5, -2}), (XRect{0, -2, 5, 1}));
    EXPECT_EQ(XRect::IncludePoint({0, 0, 1, 1}, {0.5, 0.5}), (XRect{0, 0, 1, 1}));
    EXPECT_EQ(XRect::IncludePoint(kEmpty, {5, 5}), (XRect{0, 0, 5, 5}));
}

TEST(XRect, AdjustAndSplitHorizontally) {
    EXPECT_EQ(XRect::Adjust({0, 0, 10, 10}, -1, -2, 3, 4), (XRect{-1, -2, 13, 14}));
    const XRect r{10, 5, 40, 7};
    EXPECT_EQ(XRect::SplitHorizontally(r, 0, 3), (XRect{10, 5, 20, 7}));
    EXPECT_EQ(XRect::SplitHorizontally(r, 2, 3), (XRect{30, 5, 40, 7}));
}

TEST(XRect, ToIntRectAndRoundToIntRect) {
    struct Case {
        XRect r;
        XIntRect outward, rounded;
    };
    const Case cases[] = {
        {{0.0005, 2.9995, 9.9995, 20.0005}, {0, 2, 10, 21}, {0, 3, 10, 20}},
        {{-1e12, 0, 1e12, 1}, {INT32_MIN, 0, INT32_MAX, 1}, {INT32_MIN, 0, INT32_MAX, 1}},
        {{-0.5, -1.5, 0.5, 1.5}, {-1, -2, 1, 2}, {-1, -2, 1, 2}},
        {{2147483647.5, 0, 3e9, 1}, {INT32_MAX, 0, INT32_MAX, 1}, {INT32_MAX, 0, INT32_MAX, 1}},
        {kInfinite, {1, 1, -1, -1}, {1, 1, -1, -1}},
        {kEmpty, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{kNaN, 1.5, kNaN, kNaN}, {0, 1, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XRect::ToIntRect(c.r), c.outward) << c.r;
        EXPECT_EQ(XRect::RoundToIntRect(c.r), c.rounded) << c.r;
    }
}

TEST(XRect, WidthHeightAndFiniteness) {
    struct Case {
        XRect r;
        double width, height;
        bool finite, finiteSize;
    };
    const Case cases[] = {
        {{1, 2, 4, 8}, 3, 6, true, true},
        {{5, 5, 2, 1}, -3, -4, true, true},
        {kInfinite, -2, -2, true, true},
        {{-1e308, 0, 1e308, 1}, kInf, 1, true, false},
        {{0, -1e308, 1, 1e308}, 1, kInf, true, false},
        {{0, 0, kInf, 1}, kInf, 1, false, false},
        {{-kInf, 0, 1, 1}, kInf, 1, false, false},
        {{0, 0, 1, -kInf}, 1, -kInf, false, false},
        {{0, kNaN, 1, 1}, 1, kNaN, false, false},
    };
    const auto same = [](double a, double b) { return std::isnan(b) ? std::isnan(a) : a == b; };
    for (const Case &c : cases) {
        EXPECT_TRUE(same(c.r.Width(), c.width)) << c.r;
        EXPECT_TRUE(same(c.r.Height(), c.height)) << c.r;
        EXPECT_EQ(c.r.IsFinite(), c.finite) << c.r;
        EXPECT_EQ(c.r.HasFiniteSize(), c.finiteSize) << c.r;
    }
}

TEST(XRect, ScaleMultipliesEverySide) {
    struct Case {
        XRect r;
        double sx, sy;
        XRect expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, 0.5, {2, 1, 6, 2}},
        {{-1, -2, 3, 4}, -1, 1, {1, -2, -3, 4}},
        {{1, 2, 3, 4}, 1, 1, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 0, 0, kEmpty},
        {{1e200, 0, 1e300, 1}, 1e200, 1, {kInf, 0, kInf, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XRect::Scale(c.r, c.sx, c.sy), c.expected) << c.r << " by " << c.sx << ", " << c.sy;
}
