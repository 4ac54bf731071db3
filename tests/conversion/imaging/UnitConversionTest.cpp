/*
 * Checks UnitToPoints and UnitToInches for several unit codes, choosing inputs whose results can
 * be compared exactly or nearly exactly.
 */
#include "imaging/UnitConversion.h"

#include <gtest/gtest.h>

TEST(UnitConversion, LengthsBecomePoints) {
    // Code 5 with 25.4 and code 4 with 2.54 both give 72 points.
    EXPECT_DOUBLE_EQ(UnitToPoints(5, 25.4), 72);
    EXPECT_DOUBLE_EQ(UnitToPoints(4, 2.54), 72);
    EXPECT_DOUBLE_EQ(UnitToPoints(3, 2), 144);
    EXPECT_DOUBLE_EQ(UnitToPoints(6, 2), 144);
    EXPECT_DOUBLE_EQ(UnitToPoints(0, 1), 72);
}

TEST(UnitConversion, PointsBecomeInchesWithSinglePrecisionFactors) {
    // EXPECT_EQ, not EXPECT_DOUBLE_EQ, pins the factor to its float-rounded value before it is
    // multiplied by 10.
    EXPECT_EQ(UnitToInches(5, 10), 10 * static_cast<double>(static_cast<float>(1 / 25.4)));
    EXPECT_EQ(UnitToInches(4, 10), 10 * static_cast<double>(static_cast<float>(1 / 2.54)));
    EXPECT_DOUBLE_EQ(UnitToInches(3, 144), 2);
}
