#include "StarPolygon.h"

#include <cmath>

std::unique_ptr<XPath> StarPolygon(double cx, double cy, double inner, int spread, int corners, int seed) {
    auto path = std::make_unique<XPath>();
    for (int k = 0; k < corners; ++k) {
        const double angle = 2 * 3.141592653589793 * k / corners;
        const double radius = inner + (k * 7 + seed * 13) % spread;
        const double x = cx + radius * std::cos(angle), y = cy + radius * std::sin(angle);
        if (k == 0)
            path->MoveTo(x, y);
        else
            path->LineTo(x, y);
    }
    path->ClosePath();
    return path;
}
