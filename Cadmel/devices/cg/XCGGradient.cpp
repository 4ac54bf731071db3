#include "cg/XCGGradient.h"

#include "cairo/XCairoSupport.h"

#include <cmath>

void XCGGradient::AddStop(double location, double r, double g, double b, double a) {
    for (double v : {location, r, g, b, a})
        if (std::isnan(v))
            return;
    m_Stops.push_back({UnitValue(location), UnitValue(r), UnitValue(g), UnitValue(b), UnitValue(a)});
}
