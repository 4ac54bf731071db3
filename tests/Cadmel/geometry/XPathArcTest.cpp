#include "geometry/XPath.h"

#include "GeometryPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An ellipse with centre, radii and rotation in degrees, parametrised as
// centre + rotation (rx cos t, ry sin t).
struct Ellipse {
    XPoint centre;
    double rx, ry, degrees;

    XPoint At(double t) const {
        const double phi = degrees * kPi / 180, x = rx * std::cos(t), y = ry * std::sin(t);
        return {centre.x + std::cos(phi) * x - std::sin(phi) * y,
                centre.y + std::sin(phi) * x + std::cos(phi) * y};
    }
    // The point in the ellipse's own unit-circle frame.
    XPoint Unit(const XPoint &p) const {
        const double phi = degrees * kPi / 180, dx = p.x - centre.x, dy = p.y - centre.y;
        return {(std::cos(phi) * dx + std::sin(phi) * dy) / rx,
                (-std::sin(phi) * dx + std::cos(phi) * dy) / ry};
    }
};

double Mod360(double degrees) {
    return degrees - 360 * std::floor(degrees / 360);
}

// Difference of two angles in radians, brought into (-pi, pi].
double AngleDifference(double a, double b) {
    const double d = std::remainder(a - b, 2 * kPi);
    return d == -kPi ? kPi : d;
}

struct Segment {
    int32_t command;
    XPoint point;
};

std::vector<Segment> Segments(const XPath &path) {
    std::vector<Segment> segments;
    const XPathItem *items = path.GetItems();
    for (int32_t i = 0; i < path.GetLength();) {
        const int32_t command = items[i].command;
        EXPECT_TRUE(command == XPath::kMoveTo || command == XPath::kLineTo);
        segments.push_back({command, {items[i + 1].coord, items[i + 2].coord}});
        i += 3;
    }
    return segments;
}

// Draws the arc of `e` from parameter t1 to t2 (degrees), increasing when `direction` is set, and checks
// that every chord end lies on the ellipse one degree further along, and that the arc ends exactly on the
// end point.
void CheckArc(const Ellipse &e, double t1, double t2, bool direction, double rxGiven, double ryGiven,
              double degreesGiven) {
    SCOPED_TRACE(testing::Message() << "t1 " << t1 << " t2 " << t2 << " direction " << direction << " rx "
                                    << e.rx << " ry " << e.ry << " rotation " << e.degrees);
    const double sweep = direction ? Mod360(t2 - t1) : Mod360(t1 - t2);
    const bool large = sweep > 180;
    const XPoint p1 = e.At(t1 * kPi / 180), p2 = e.At(t2 * kPi / 180);
    XPath path;
    path.MoveTo(p1.x, p1.y);
    path.ArcTo(large, direction, rxGiven, ryGiven, degreesGiven, p2.x, p2.y);
    const std::vector<Segment> segments = Segments(path);
    ASSERT_GE(segments.size(), 2u);
    EXPECT_EQ(segments.back().command, XPath::kLineTo);
    EXPECT_EQ(segments.back().point, p2);
    EXPECT_EQ(path.GetCurrentPoint(), p2);
    const size_t chords = segments.size() - 2;
    EXPECT_EQ(chords, size_t(std::ceil(sweep - 0.5) - 1));
    const double scale = std::max(e.rx, e.ry);
    for (size_t i = 1; i <= chords; ++i) {
        const XPoint unit = e.Unit(segments[i].point);
        EXPECT_NEAR(std::hypot(unit.x, unit.y), 1, 1e-9 * (1 + std::hypot(e.centre.x, e.centre.y) / scale))
            << "point " << i << " off the ellipse";
        const double expected = (t1 + (direction ? 1.0 : -1.0) * double(i)) * kPi / 180;
        EXPECT_NEAR(AngleDifference(std::atan2(unit.y, unit.x), expected), 0, 1e-7) << "point " << i;
    }
}

} // namespace

TEST(XPathArcTo, ChordEndsLieOnTheEllipse) {
    struct Case {
        Ellipse e;
        double t1, t2;
    };
    const Case cases[] = {
        {{{0, 0}, 10, 10, 0}, 10, 110.3},           {{{0, 0}, 10, 10, 0}, 350.2, 20},
        {{{50, -20}, 30, 10, 30}, 200, 20.3},       {{{50, -20}, 30, 10, 30}, -45, 300.7},
        {{{-7, 3}, 5, 40, -75}, 0.2, 90.9},         {{{-7, 3}, 5, 40, 120}, 170.4, 190.1},
        {{{1e5, 2e5}, 1000, 300, 10}, 33.3, 271.4}, {{{0, 0}, 0.01, 0.02, 45}, 90.6, 0},
    };
    for (const Case &c : cases) {
        for (bool direction : {false, true}) {
            CheckArc(c.e, c.t1, c.t2, direction, c.e.rx, c.e.ry, c.e.degrees);
            // Negative radii and whole extra turns of the rotation draw the same arc.
            CheckArc(c.e, c.t1, c.t2, direction, -c.e.rx, -c.e.ry, c.e.degrees + 720);
        }
    }
}

TEST(XPathArcTo, DirectionPicksTheSideOfTheChord) {
    for (bool direction : {false, true}) {
        XPath path;
        path.MoveTo(0, 0);
        path.ArcTo(false, direction, 1, 1, 0, 2, 0);
        const std::vector<Segment> segments = Segments(path);
        ASSERT_EQ(segments.size(), 1 + 179 + 1u);
        for (size_t i = 1; i + 1 < segments.size(); ++i) {
            EXPECT_NEAR(std::hypot(segments[i].point.x - 1, segments[i].point.y), 1, 1e-12);
            if (direction)
                EXPECT_LT(segments[i].point.y, 0);
            else
                EXPECT_GT(segments[i].point.y, 0);
        }
        EXPECT_EQ(segments.back().point, XPoint(2, 0));
    }
}

TEST(XPathArcTo, LargeArcFlagPicksTheLongerWayRound) {
    // Circle of radius 5 through (0, 0) and (8, 0): centres (4, 3) and (4, -3).
    struct Case {
        bool large, direction;
        XPoint centre;
        size_t chords;
    };
    const Case cases[] = {
        {false, true, {4, 3}, 105}, // 106.26 degrees
        {true, true, {4, -3}, 253}, // 253.74 degrees
        {false, false, {4, -3}, 105},
        {true, false, {4, 3}, 253},
    };
    for (const Case &c : cases) {
        XPath path;
        path.MoveTo(0, 0);
        path.ArcTo(c.large, c.direction, 5, 5, 0, 8, 0);
        const std::vector<Segment> segments = Segments(path);
        ASSERT_EQ(segments.size(), c.chords + 2) << c.large << c.direction;
        for (size_t i = 1; i + 1 < segments.size(); ++i)
            EXPECT_NEAR(std::hypot(segments[i].point.x - c.centre.x, segments[i].point.y - c.centre.y), 5,
                        1e-12);
    }
}

TEST(XPathArcTo, RadiiTooSmallAreScaledUpToReach) {
    struct Case {
        double rx, ry, degrees, x, y;
        Ellipse expected;
    };
    const Case cases[] = {
        {1, 1, 0, 4, 0, {{2, 0}, 2, 2, 0}},
        {1, 2, 0, 6, 0, {{3, 0}, 3, 6, 0}},
        {2, 1, 90, 0, 6, {{0, 3}, 3, 1.5, 90}},
        {0.5, 0.25, 45, 3, 3, {{1.5, 1.5}, std::hypot(1.5, 1.5), std::hypot(1.5, 1.5) / 2, 45}},
    };
    for (const Case &c : cases) {
        for (bool direction : {false, true}) {
            XPath path;
            path.MoveTo(0, 0);
            path.ArcTo(false, direction, c.rx, c.ry, c.degrees, c.x, c.y);
            const std::vector<Segment> segments = Segments(path);
            ASSERT_EQ(segments.size(), 1 + 179 + 1u);
            for (size_t i = 1; i + 1 < segments.size(); ++i) {
                const XPoint unit = c.expected.Unit(segments[i].point);
                EXPECT_NEAR(std::hypot(unit.x, unit.y), 1, 1e-9) << c.rx << " " << c.ry << " point " << i;
            }
        }
    }
}

TEST(XPathArcTo, DegenerateArcsBecomeAStraightLine) {
    struct Case {
        double rx, ry, degrees, x, y;
    };
    const Case cases[] = {
        {0.0005, 1, 0, 5, 5}, {1, 0, 0, 5, 5},         {0, 0, 0, 5, 5},    {0.001, 3, 0, 5, 5},
        {kNaN, 1, 0, 5, 5},   {1, kInf, 0, 5, 5},      {1, 1, kInf, 5, 5}, {1, 1, kNaN, 5, 5},
        {1, 1, 0, kInf, 5},   {1e300, 1e300, 0, 5, 5},
    };
    for (const Case &c : cases) {
        XPath path;
        path.MoveTo(1, 1);
        path.ArcTo(true, true, c.rx, c.ry, c.degrees, c.x, c.y);
        const std::vector<Segment> segments = Segments(path);
        ASSERT_EQ(segments.size(), 2u) << c.rx << " " << c.ry << " " << c.degrees;
        EXPECT_EQ(segments[1].point, XPoint(c.x, c.y));
    }
}

TEST(XPathArcTo, JustAboveTheSmallestRadiusDrawsAnArc) {
    XPath path;
    path.MoveTo(0, 0);
    path.ArcTo(false, true, 0.0010000000474974513, 0.0010000000474974513, 0, 0.002, 0);
    EXPECT_EQ(Segments(path).size(), 1 + 179 + 1u);
}

TEST(XPathArcTo, VeryLargeRadiiStayFinite) {
    XPath path;
    path.MoveTo(0, 0);
    path.ArcTo(false, true, 1e150, 1e150, 0, 1, 0);
    for (const Segment &s : Segments(path)) {
        EXPECT_TRUE(std::isfinite(s.point.x) && std::isfinite(s.point.y));
        EXPECT_LE(std::fabs(s.point.y), 1);
    }
    EXPECT_EQ(path.GetCurrentPoint(), XPoint(1, 0));
}

TEST(XPathArcTo, ArcToTheCurrentPointAddsNothingAfterALine) {
    XPath path;
    path.MoveTo(0, 0);
    path.LineTo(3, 4);
    path.ArcTo(true, true, 10, 10, 0, 3, 4);
    EXPECT_EQ(Segments(path).size(), 2u);
}

TEST(XPathArcTo, OnAnEmptyPathAddsNothing) {
    XPath path;
    path.ArcTo(false, true, 10, 10, 0, 3, 4);
    EXPECT_EQ(path.GetLength(), 0);
}
