// Rectangle of 32-bit integers {x1, y1, x2, y2}, with the infinite {1, 1, -1, -1} and empty {0, 0, 0, 0}
// sentinels shared with XRect.
#pragma once

#include <cstdint>

struct XRect;

struct XIntRect {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool operator==(const XIntRect &) const = default;

    static constexpr XIntRect Infinite() { return {1, 1, -1, -1}; }
    static constexpr XIntRect Empty() { return {0, 0, 0, 0}; }
    constexpr bool IsInfinite() const { return *this == Infinite(); }
    constexpr bool IsEmpty() const { return *this == Empty(); }

    int32_t GetX1() const { return x1; }
    int32_t GetX2() const { return x2; }

    static XIntRect Intersect(const XIntRect &r, const XIntRect &s);
    static XIntRect Union(const XIntRect &r, const XIntRect &s);
    // Sub-sample rectangle to the pixels it touches, with h x v sub-samples per pixel.
    static XIntRect ToPixels(const XIntRect &r, int32_t h, int32_t v);
    // Adds the offsets in place, saturating at the int32 limits.
    void Adjust(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2);
    // Moves the rectangle, saturating at the int32 limits.
    static XIntRect Translate(const XIntRect &r, int32_t dx, int32_t dy);
    // Column band i of n.
    static XIntRect Band(const XIntRect &r, int32_t i, int32_t n);
    static XRect ToRect(const XIntRect &r);
};
