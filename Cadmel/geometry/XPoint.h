// A point or vector of two doubles.
#pragma once

#include "geometry/XMatrix.h"

struct XPoint {
    double x, y;

    // Leaves the coordinates unset.
    XPoint() = default;
    constexpr XPoint(double x, double y) : x(x), y(y) {}

    bool operator==(const XPoint &) const = default;

    void Set(double nx, double ny) {
        x = nx;
        y = ny;
    }
    // Maps the point through `m` in place.
    XPoint &Transform(const XMatrix &m) {
        const double nx = m.a * x + m.c * y + m.e;
        y = m.b * x + m.d * y + m.f;
        x = nx;
        return *this;
    }
    // The point mapped by the linear part of `m` only.
    static XPoint TransformVector(const XMatrix &m, const XPoint &p) {
        return XPoint(m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y);
    }
};

// Signed angle in radians from `u` to `v`, in [-pi, pi]; negative when turning clockwise in a y-up frame.
double AngleBetweenVectors(const XPoint &u, const XPoint &v);
