// Lengths in the units of the resize options turned into points and inches.
#pragma once

#include <cstdint>

inline constexpr int32_t kUnitCentimeters = 4;
inline constexpr int32_t kUnitMillimeters = 5;

// Millimetres and centimetres in points; every other unit counts as inches.
double UnitToPoints(int32_t unit, double value);
// The inverse, with single-precision factors for millimetres and centimetres; other units are points.
double UnitToInches(int32_t unit, double value);
