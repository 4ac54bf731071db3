// Intersection and union of two rectangles of one kind (XRect, XIntRect), honouring the infinite and empty
// sentinels.
#pragma once

#include <algorithm>

// The overlap of `r` and `s`; an infinite side gives the other, an empty side or no overlap gives empty.
template <typename Rect> Rect IntersectRects(const Rect &r, const Rect &s) {
    if (r.IsInfinite())
        return s;
    if (s.IsInfinite())
        return r;
    if (r.IsEmpty() || s.IsEmpty())
        return Rect::Empty();
    const Rect result{std::max(r.x1, s.x1), std::max(r.y1, s.y1), std::min(r.x2, s.x2), std::min(r.y2, s.y2)};
    if (result.x1 > result.x2 || result.y1 > result.y2)
        return Rect::Empty();
    return result;
}

// The bounding box of `r` and `s`; an infinite side gives infinite, an empty side gives the other.
template <typename Rect> Rect UniteRects(const Rect &r, const Rect &s) {
    if (r.IsInfinite())
        return r;
    if (s.IsInfinite())
        return s;
    if (r.IsEmpty())
        return s;
    if (s.IsEmpty())
        return r;
    return {std::min(r.x1, s.x1), std::min(r.y1, s.y1), std::max(r.x2, s.x2), std::max(r.y2, s.y2)};
}
