#include "geometry/XIntRect.h"
#include "geometry/XRect.h"

#include "GeometryPrinting.h"

#include <gtest/gtest.h>

namespace {

const XIntRect kInfinite = XIntRect::Infinite();
const XIntRect kEmpty = XIntRect::Empty();

} // namespace

TEST(XIntRect, IntersectKeepsTouchingEdgesAndHonoursSentinels) {
    struct Case {
        XIntRect r, s, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, kEmpty},
        {{0, 0, 10, 10}, {0, 11, 10, 20}, kEmpty},
        {{0, 0, 10, 10}, {5, -5, 20, 5}, {5, 0, 10, 5}},
        {kInfinite, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {kInfinite, kInfinite, kInfinite},
        {kInfinite, kEmpty, kEmpty},
        {kEmpty, {-1, -1, 1, 1}, kEmpty},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XIntRect::Intersect(c.r, c.s), c.expected) << c.r << " x " << c.s;
        EXPECT_EQ(XIntRect::Intersect(c.s, c.r), c.expected) << c.s << " x " << c.r;
    }
}

TEST(XIntRect, UnionIsAbsorbedByInfiniteAndIgnoresEmpty) {
    struct Case {
        XIntRect r, s, expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}},
        {{-3, 4, -1, 6}, {2, -8, 3, -7}, {-3, -8, 3, 6}},
        {{0, 0, 10, 10}, kInfinite, kInfinite},
        {kInfinite, kEmpty, kInfinite},
        {kEmpty, {2, 3, 4, 5}, {2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(XIntRect::Union(c.r, c.s), c.expected) << c.r << " u " << c.s;
        EXPECT_EQ(XIntRect::Union(c.s, c.r), c.expected) << c.s << " u " << c.r;
    }
}

TEST(XIntRect, ToPixelsUsesFloorDivision) {
    struct Case {
        XIntRect r;
        int32_t h, v;
        XIntRect expected;
    };
    const Case cases[] = {
        {{0, 0, 170, 150}, 17, 15, {0, 0, 11, 11}},
        {{-1, -15, 16, 14}, 17, 15, {-1, -1, 1, 1}},
        {{-18, -16, -17, -15}, 17, 15, {-2, -2, 0, 0}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1, 1, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XIntRect::ToPixels(c.r, c.h, c.v), c.expected) << c.r;
}

TEST(XIntRect, AdjustAddsInPlaceAndSaturates) {
    XIntRect r{1, 2, 3, 4};
    r.Adjust(-1, -2, 10, 20);
    EXPECT_EQ(r, (XIntRect{0, 0, 13, 24}));
    XIntRect edge{INT32_MIN + 5, 0, INT32_MAX - 5, 0};
    edge.Adjust(-10, 0, 10, 0);
    EXPECT_EQ(edge, (XIntRect{INT32_MIN, 0, INT32_MAX, 0}));
}

TEST(XIntRect, TranslateSaturatesOnOverflow) {
    struct Case {
        XIntRect r;
        int32_t dx, dy;
        XIntRect expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 10, -10, {11, -8, 13, -6}},
        {{0, 0, INT32_MAX - 999, 10}, 1000, 0, {1000, 0, INT32_MAX, 10}},
        {{INT32_MIN + 999, 0, 0, 10}, -1000, 0, {INT32_MIN, 0, -1000, 10}},
        {{0, INT32_MAX, 0, INT32_MAX}, 0, INT32_MAX, {0, INT32_MAX, 0, INT32_MAX}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XIntRect::Translate(c.r, c.dx, c.dy), c.expected) << c.r;
}

TEST(XIntRect, BandSplitsColumns) {
    const XIntRect r{10, 3, 20, 7};
    EXPECT_EQ(XIntRect::Band(r, 0, 3), (XIntRect{10, 3, 13, 7}));
    EXPECT_EQ(XIntRect::Band(r, 1, 3), (XIntRect{13, 3, 16, 7}));
    EXPECT_EQ(XIntRect::Band(r, 2, 3), (XIntRect{16, 3, 20, 7}));
}

TEST(XIntRect, AccessorsAndConversion) {
    const XIntRect r{-5, 6, 7, 8};
    EXPECT_EQ(r.GetX1(), -5);
    EXPECT_EQ(r.GetX2(), 7);
    EXPECT_EQ(XIntRect::ToRect(r), (XRect{-5, 6, 7, 8}));
}
