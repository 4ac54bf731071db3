// The sRGB transfer curve that takes encoded samples to linear light, both from 0 to 1, for the formats that
// hold linear light.
#pragma once

#include <cmath>

inline double SRGBToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
