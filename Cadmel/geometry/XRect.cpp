#include "geometry/XRect.h"

#include "geometry/CombineRects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// int32 saturation of a value already rounded to a whole number; NaN gives 0.
int32_t Saturate(double v) {
    if (std::isnan(v))
        return 0;
    if (v > 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace

bool XRect::IsFinite() const {
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

bool XRect::HasFiniteSize() const {
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(Width()) && std::isfinite(Height());
}

XRect XRect::Transform(const XMatrix &m, const XRect &r) {
    if (r.IsInfinite())
        return r;
    XPoint p(r.x1, r.y1);
    p.Transform(m);
    XRect result{p.x, p.y, p.x, p.y};
    const XPoint others[3] = {{r.x1, r.y2}, {r.x2, r.y2}, {r.x2, r.y1}};
    for (XPoint q : others)
        result = IncludePoint(result, q.Transform(m));
    return result;
}

XRect XRect::Intersect(const XRect &r, const XRect &s) {
    return IntersectRects(r, s);
}

XRect XRect::Union(const XRect &r, const XRect &s) {
    return UniteRects(r, s);
}

XRect XRect::IncludePoint(const XRect &r, const XPoint &p) {
    return {std::min(r.x1, p.x), std::min(r.y1, p.y), std::max(r.x2, p.x), std::max(r.y2, p.y)};
}

XRect XRect::Adjust(const XRect &r, double dx1, double dy1, double dx2, double dy2) {
    return {r.x1 + dx1, r.y1 + dy1, r.x2 + dx2, r.y2 + dy2};
}

XRect XRect::Scale(const XRect &r, double sx, double sy) {
    return {r.x1 * sx, r.y1 * sy, r.x2 * sx, r.y2 * sy};
}

XRect XRect::SplitHorizontally(const XRect &r, int i, int n) {
    const double w = r.Width() / n;
    return {r.x1 + i * w, r.y1, r.x1 + (i + 1) * w, r.y2};
}

XIntRect XRect::ToIntRect(const XRect &r) {
    return {Saturate(std::floor(r.x1)), Saturate(std::floor(r.y1)), Saturate(std::ceil(r.x2)),
            Saturate(std::ceil(r.y2))};
}

XIntRect XRect::RoundToIntRect(const XRect &r) {
    return {Saturate(std::floor(r.x1 + 0.001)), Saturate(std::floor(r.y1 + 0.001)),
            Saturate(std::ceil(r.x2 - 0.001)), Saturate(std::ceil(r.y2 - 0.001))};
}
