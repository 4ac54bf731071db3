#include "geometry/XPoint.h"

#include <algorithm>
#include <cmath>

double AngleBetweenVectors(const XPoint &u, const XPoint &v) {
    const double lengths = std::sqrt(u.x * u.x + u.y * u.y) * std::sqrt(v.x * v.x + v.y * v.y);
    const double angle = std::acos(std::clamp((u.x * v.x + u.y * v.y) / lengths, -1.0, 1.0));
    return u.x * v.y - u.y * v.x < 0 ? -angle : angle;
}
