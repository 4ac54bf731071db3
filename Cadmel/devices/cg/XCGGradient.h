// A gradient of the drawing context: colour stops in DeviceRGB with alpha at locations from 0 to 1.
#pragma once

#include <vector>

class XCGGradient {
public:
    struct Stop {
        double location;
        double r, g, b, a;
    };

    // Stops whose location or colour is not a number are left out; values are held to 0 to 1.
    void AddStop(double location, double r, double g, double b, double a);
    const std::vector<Stop> &Stops() const { return m_Stops; }

private:
    std::vector<Stop> m_Stops;
};
