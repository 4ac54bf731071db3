/*
 * Converts lengths between the resize units. Any unit code other than millimetres and centimetres
 * takes the default branch: 25.4 mm gives 72 points and 2 inches give 144, while UnitToInches
 * reads default values as points, so 144 gives 2.
 */
#include "imaging/UnitConversion.h"

double UnitToPoints(int32_t unit, double value) {
    switch (unit) {
    case kUnitMillimeters:
        return value / 25.4 * 72;
    case kUnitCentimeters:
        return value / 2.54 * 72;
    default:
        return value * 72;
    }
}

double UnitToInches(int32_t unit, double value) {
    switch (unit) {
    case kUnitMillimeters:
        return value * 0.03937007859349251;
    case kUnitCentimeters:
        return value * 0.3937007784843445;
    default:
        return value / 72;
    }
}
