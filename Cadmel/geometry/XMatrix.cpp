#include "geometry/XMatrix.h"
#include "geometry/XIntRect.h"
#include "geometry/XPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Double to int32, truncated toward zero and saturated at the int32 limits; NaN gives 0.
int32_t TruncateSaturated(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Moves the near edge of (scale s, offset o) outward to a pixel boundary and rounds the extent up to whole
// pixels; values within `t` of a boundary are not moved across it.
void FitPair(double &s, double &o, double t) {
    // Truncation is to int32: a pair out of that range (or not finite) is left alone.
    if (!(std::fabs(o) < 2147483646.0) || !(std::fabs(s) < 2147483644.0))
        return;
    if (s > 0) {
        double snapped = static_cast<int32_t>(o);
        if (snapped - o > t)
            snapped -= 1;
        s += o - snapped;
        o = snapped;
        double extent = static_cast<int32_t>(s);
        if (s - extent > t)
            extent += 1;
        s = extent;
    } else if (s < 0) {
        double snapped = static_cast<int32_t>(o);
        if (o - snapped > t)
            snapped += 1;
        s += o - snapped;
        o = snapped;
        double extent = static_cast<int32_t>(s);
        if (extent - s > t)
            extent -= 1;
        s = extent;
    }
}

} // namespace

XMatrix::XMatrix(const XMatrix &one, const XMatrix &two)
    : a(one.a * two.a + one.b * two.c), b(one.a * two.b + one.b * two.d), c(one.c * two.a + one.d * two.c),
      d(one.c * two.b + one.d * two.d), e(one.e * two.a + one.f * two.c + two.e),
      f(one.e * two.b + one.f * two.d + two.f) {}

XMatrix XMatrix::Concat(const XMatrix &one, const XMatrix &two) {
    return XMatrix(one, two);
}

bool XMatrix::IsFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
}

XMatrix XMatrix::Rotate(double degrees) {
    // fmod is exact, so this equals stepping by 360 without looping over huge angles.
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0)
        angle += 360.0;
    if (angle >= 360.0)
        angle = 0;
    double cs, sn;
    if (std::fabs(angle) < kXMatrixEpsilon) {
        cs = 1;
        sn = 0;
    } else if (std::fabs(angle - 90.0) < kXMatrixEpsilon) {
        cs = 0;
        sn = 1;
    } else if (std::fabs(angle - 180.0) < kXMatrixEpsilon) {
        cs = -1;
        sn = 0;
    } else if (std::fabs(angle - 270.0) < kXMatrixEpsilon) {
        cs = 0;
        sn = -1;
    } else {
        const double radians = angle * 3.141592653589793 / 180.0;
        cs = std::cos(radians);
        sn = std::sin(radians);
    }
    return XMatrix(cs, sn, -sn, cs, 0, 0);
}

XMatrix XMatrix::Invert(const XMatrix &m) {
    XMatrix inverse;
    if (!(std::fabs(m.a * m.d - m.b * m.c) > kXMatrixEpsilon) || !InvertAnyScale(m, inverse))
        return m;
    return inverse;
}

bool XMatrix::InvertAnyScale(const XMatrix &m, XMatrix &inverse) {
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det) || !std::isfinite(m.e) || !std::isfinite(m.f))
        return false;
    const double k = 1 / det;
    inverse = XMatrix(m.d * k, -m.b * k, -m.c * k, m.a * k, (m.c * m.f - m.d * m.e) * k,
                      (m.b * m.e - m.a * m.f) * k);
    return true;
}

double XMatrix::MaxExpansion(const XMatrix &m) {
    return std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
}

void XMatrix::GridFit(XMatrix &m, double tolerance) {
    if (std::fabs(m.b) < kXMatrixEpsilon && std::fabs(m.c) < kXMatrixEpsilon) {
        FitPair(m.a, m.e, tolerance);
        FitPair(m.d, m.f, tolerance);
    } else if (std::fabs(m.a) < kXMatrixEpsilon && std::fabs(m.d) < kXMatrixEpsilon) {
        FitPair(m.b, m.f, tolerance);
        FitPair(m.c, m.e, tolerance);
    }
}

XIntRect XMatrix::TransformIntRect(const XMatrix &m, const XIntRect &r) {
    if (r.IsInfinite())
        return r;
    const XPoint corners[4] = {{double(r.x1), double(r.y1)},
                               {double(r.x1), double(r.y2)},
                               {double(r.x2), double(r.y2)},
                               {double(r.x2), double(r.y1)}};
    XPoint p = corners[0];
    p.Transform(m);
    double x1 = p.x, y1 = p.y, x2 = p.x, y2 = p.y;
    for (int i = 1; i < 4; ++i) {
        p = corners[i];
        p.Transform(m);
        x1 = std::min(x1, p.x);
        y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x);
        y2 = std::max(y2, p.y);
    }
    return {TruncateSaturated(x1), TruncateSaturated(y1), TruncateSaturated(x2), TruncateSaturated(y2)};
}
