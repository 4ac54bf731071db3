// Rectangle of doubles {x1, y1, x2, y2} (left, top, right, bottom), with the infinite {1, 1, -1, -1}
// and empty {0, 0, 0, 0} sentinels.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"
#include "geometry/XPoint.h"

struct XRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool operator==(const XRect &) const = default;

    static constexpr XRect Infinite() { return {1, 1, -1, -1}; }
    static constexpr XRect Empty() { return {0, 0, 0, 0}; }
    constexpr bool IsInfinite() const { return *this == Infinite(); }
    constexpr bool IsEmpty() const { return *this == Empty(); }
    constexpr double Width() const { return x2 - x1; }
    constexpr double Height() const { return y2 - y1; }
    // Whether all four sides are finite.
    bool IsFinite() const;
    // Whether the left and top sides, the width and the height are finite: a rectangle with finite sides
    // can still be wider or higher than the double range.
    bool HasFiniteSize() const;

    // Bounding box of the mapped corners; the infinite rectangle stays infinite.
    static XRect Transform(const XMatrix &m, const XRect &r);
    static XRect Intersect(const XRect &r, const XRect &s);
    static XRect Union(const XRect &r, const XRect &s);
    // `r` grown to contain `p`; sentinels get no special treatment.
    static XRect IncludePoint(const XRect &r, const XPoint &p);
    static XRect Adjust(const XRect &r, double dx1, double dy1, double dx2, double dy2);
    // Every side multiplied: x1 and x2 by `sx`, y1 and y2 by `sy`.
    static XRect Scale(const XRect &r, double sx, double sy);
    // Slice i (from 0) of n slices of equal width.
    static XRect SplitHorizontally(const XRect &r, int i, int n);
    // Outward to whole pixels, saturated to the int32 range.
    static XIntRect ToIntRect(const XRect &r);
    // Like ToIntRect, but values within 0.001 of a pixel edge are not pushed outward.
    static XIntRect RoundToIntRect(const XRect &r);
};
