// Readable failure messages for the geometry value types.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"
#include "geometry/XPoint.h"
#include "geometry/XRect.h"

#include <ostream>

inline std::ostream &operator<<(std::ostream &out, const XRect &r) {
    return out << "{" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << "}";
}

inline std::ostream &operator<<(std::ostream &out, const XIntRect &r) {
    return out << "{" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << "}";
}

inline std::ostream &operator<<(std::ostream &out, const XPoint &p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

inline std::ostream &operator<<(std::ostream &out, const XMatrix &m) {
    return out << "{" << m.a << ", " << m.b << ", " << m.c << ", " << m.d << ", " << m.e << ", " << m.f
               << "}";
}
