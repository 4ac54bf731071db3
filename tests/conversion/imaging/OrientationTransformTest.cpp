/*
 * Checks that CreateOrientationTransform turns a flip count and a rotation angle into one of eight
 * fixed matrices for a 40 by 30 canvas. The table T holds those matrices, and each case names its
 * expected result by its index in T. Both test cases compare whole matrices, so every component
 * and offset must match exactly.
 */
#include "imaging/OrientationTransform.h"

#include <gtest/gtest.h>

namespace {

// The eight transforms of a 40 x 30 canvas.
constexpr double w = 40;
constexpr double h = 30;
// Entries 4 to 7 put zeros where entries 0 to 3 have their ones and minus ones, and their offsets
// use h and w in swapped places.
const XMatrix T[8] = {
    {1, 0, 0, 1, 0, 0},   {-1, 0, 0, 1, w, 0}, {-1, 0, 0, -1, w, h}, {1, 0, 0, -1, 0, h},
    {0, -1, -1, 0, h, w}, {0, -1, 1, 0, 0, w}, {0, 1, 1, 0, 0, 0},   {0, 1, -1, 0, h, 0},
};

} // namespace

TEST(OrientationTransform, FlipsAndQuarterTurnsSelectTheirTransform) {
    const struct {
        int32_t flips;
        int64_t angle;
        int expected;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {2, 0, 3},
        {0, 90, 7},
        {0, -270, 7},
        {2, 90, 4},
        {1, 90, 6},
        {0, 180, 2},
        {0, -180, 2},
        {1, 180, 3},
        {1, -180, 3},
        {2, 180, 1},
        {2, -180, 1},
        {0, 270, 5},
        {0, -90, 5},
        {2, 270, 6},
        {1, -90, 4},
        {0, 45, 0},
        {1, 45, 1},
        {2, 360, 3},
        // Both flips are a half turn: 90 becomes 270, 0 becomes 180, 180 becomes 0.
        {3, 90, 5},
        {3, 0, 2},
        {3, 180, 0},
        {3, 270, 7},
        {3, -90, 7},
    };
    // Angles that are not quarter turns act like 0 (45 keeps T[0] or T[1]), and full turns drop
    // out (2 flips at 360 equal 2 flips at 0, T[3]). Negative angles match their positive
    // counterpart, so -270 gives the same entry as 90.
    for (const auto &c : cases)
        EXPECT_EQ(CreateOrientationTransform(w, h, c.flips, c.angle), T[c.expected])
            << "flips " << c.flips << " angle " << c.angle;
}

// With three flips, both extremes of int64_t must still reduce to a defined transform, here the
// identity T[0], instead of overflowing while the angle is normalised.
TEST(OrientationTransform, ExtremeAnglesDoNotOverflow) {
    EXPECT_EQ(CreateOrientationTransform(w, h, 3, INT64_MIN), T[0]);
    EXPECT_EQ(CreateOrientationTransform(w, h, 3, INT64_MAX), T[0]);
}
