#include "imaging/ImageStamps.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    const char *name;
    KitPoint origin;
    KitPoint end;
    double canvas;
    KitPoint expected;
};

} // namespace

TEST(PlaceStamp, BoxesKeepToTheirNearestAnchor) {
    const PlaceCase cases[] = {
        {"near edges", {10, 10}, {110, 60}, 1100, {20, 20}},
        {"centred", {225, 250}, {325, 300}, 1100, {450, 500}},
        {"far edges", {440, 490}, {540, 540}, 1100, {1100 - 20 - 200, 1100 - 20 - 100}},
        // Distances to the near edge and to the centre are both 125.
        {"tie", {125, 10}, {175, 60}, 1100, {0, 20}},
    };
    for (const PlaceCase &place : cases) {
        SCOPED_TRACE(place.name);
        const double k = StampScale(place.canvas, place.canvas);
        EXPECT_DOUBLE_EQ(k, 2);
        const KitPoint at = PlaceStamp(place.origin, place.end, place.canvas, place.canvas, 550, 550, k, k);
        EXPECT_DOUBLE_EQ(at.x, place.expected.x);
        EXPECT_DOUBLE_EQ(at.y, place.expected.y);
    }
}

TEST(PlaceStamp, ScaleFollowsTheLargerSideInSinglePrecision) {
    EXPECT_DOUBLE_EQ(StampScale(2000, 1000), static_cast<double>(2000.0f / 550.0f));
    EXPECT_DOUBLE_EQ(StampScale(300, 1100), 2);
}
