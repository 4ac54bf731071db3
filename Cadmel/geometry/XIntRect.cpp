#include "geometry/XIntRect.h"
#include "geometry/CombineRects.h"
#include "geometry/XRect.h"

#include "XAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

XIntRect XIntRect::Intersect(const XIntRect &r, const XIntRect &s) {
    return IntersectRects(r, s);
}

XIntRect XIntRect::Union(const XIntRect &r, const XIntRect &s) {
    return UniteRects(r, s);
}

XIntRect XIntRect::ToPixels(const XIntRect &r, int32_t h, int32_t v) {
    XASSERT(h > 0 && v > 0);
    return {Saturate(FloorDiv(r.x1, h)), Saturate(FloorDiv(r.y1, v)), Saturate(FloorDiv(r.x2, h) + 1),
            Saturate(FloorDiv(r.y2, v) + 1)};
}

void XIntRect::Adjust(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2) {
    x1 = Saturate(int64_t(x1) + dx1);
    y1 = Saturate(int64_t(y1) + dy1);
    x2 = Saturate(int64_t(x2) + dx2);
    y2 = Saturate(int64_t(y2) + dy2);
}

XIntRect XIntRect::Translate(const XIntRect &r, int32_t dx, int32_t dy) {
    return {Saturate(int64_t(r.x1) + dx), Saturate(int64_t(r.y1) + dy), Saturate(int64_t(r.x2) + dx),
            Saturate(int64_t(r.y2) + dy)};
}

XIntRect XIntRect::Band(const XIntRect &r, int32_t i, int32_t n) {
    const double w = double(r.x2) - double(r.x1);
    const auto truncated = [](double value) {
        if (std::isnan(value))
            return int32_t(0);
        return Saturate(static_cast<int64_t>(std::clamp(value, -4294967296.0, 4294967296.0)));
    };
    return {truncated(i * w / n + r.x1), r.y1, truncated((i + 1.0) * w / n + r.x1), r.y2};
}

XRect XIntRect::ToRect(const XIntRect &r) {
    return {double(r.x1), double(r.y1), double(r.x2), double(r.y2)};
}
