// A long path for tests: a closed polygon of many corners around a centre, each corner at a distance of its
// own, in order of angle, so that it never crosses itself.
#pragma once

#include "geometry/XPath.h"

#include <memory>

// `corners` corners around (cx, cy), corner k at `inner` + (7 k + 13 `seed`) mod `spread` units.
std::unique_ptr<XPath> StarPolygon(double cx, double cy, double inner, int spread, int corners, int seed = 0);
