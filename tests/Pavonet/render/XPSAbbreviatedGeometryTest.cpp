/*
 * Tests ParseAbbreviatedGeometry, which reads the XPS abbreviated path syntax into a path and
 * updates a caller-held fill rule. Most cases compare the PathText form of the result: relative
 * commands become absolute, H and V become lines, and quadratic and smooth curves become cubics.
 * Other tests feed stray numbers, unknown letters, huge or non-finite values, random text and very
 * long point lists, and require a path with only finite coordinates. Arcs come out as line
 * segments, and their points are checked against the ellipse the arc parameters define.
 */
#include "PathText.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace {

struct SyntaxCase {
    std::string data;
    std::string path;
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
};

// Returns "null" on failure so the mismatch also shows in the caller's comparison.
std::string Parse(const std::string &data, XPSFillRule &fillRule) {
    const auto path = ParseAbbreviatedGeometry(data, fillRule);
    EXPECT_NE(path, nullptr);
    return path ? PathText(*path) : "null";
}

TEST(XPSAbbreviatedGeometry, CommandsBuildTheirSegments) {
    // Worked cases: Q 10,20 30,0 from (0,0) gives controls at 2/3 of the way to the control point,
    // (6.667,13.333) and (16.667,13.333). S reflects the previous cubic's second control about the
    // current point, so (10,10) about (10,0) gives (10,-10). After a line or a quadratic, S starts
    // its control at the current point. An arc with zero radii becomes a line, and drawing before
    // any move is dropped.
    const SyntaxCase cases[] = {
        {"M 0,0 L 10,0 10,10 Z", "M0,0 L10,0 L10,10 Z"},
        {"M10,10 H 30 V 40 H 10 Z", "M10,10 L30,10 L30,40 L10,40 Z"},
        {"m 10,10 l 5,0 h 5 v 5 z", "M10,10 L15,10 L20,10 L20,15 Z"},
        {"M0,0 C 1,2 3,4 5,6", "M0,0 C1,2 3,4 5,6"},
        {"M1,1 c 1,2 3,4 5,6", "M1,1 C2,3 4,5 6,7"},
        {"M0,0 C1,1 2,2 3,3 4,4 5,5 6,6", "M0,0 C1,1 2,2 3,3 C4,4 5,5 6,6"},
        {"M0,0 Q 10,20 30,0", "M0,0 C6.667,13.333 16.667,13.333 30,0"},
        {"m 10,0 q 10,20 30,0", "M10,0 C16.667,13.333 26.667,13.333 40,0"},
        {"M0,0 C 0,10 10,10 10,0 S 20,-10 20,0", "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0"},
        {"M0,0 c 1,2 3,4 5,6 s 4,0 6,2", "M0,0 C1,2 3,4 5,6 C7,8 9,6 11,8"},
        {"M0,0 L 5,5 S 10,10 10,0", "M0,0 L5,5 C5,5 10,10 10,0"},
        {"M0,0 Q 1,1 2,0 S 3,1 4,0", "M0,0 C0.667,0.667 1.333,0.667 2,0 C2,0 3,1 4,0"},
        {"M0,0 C 0,10 10,10 10,0 L 20,0 S 30,10 30,0", "M0,0 C0,10 10,10 10,0 L20,0 C20,0 30,10 30,0"},
        {"M10,10 L20,10 L20,20 z m 1,1 l 1,0", "M10,10 L20,10 L20,20 Z M11,11 L12,11"},
        {"M0,0 A 0,0 0 0 1 10,0", "M0,0 L10,0"},
        {"M5,5 a 0,0 0 0 1 10,0", "M5,5 L15,5"},
        {"L 10,10 M 0,0 L 5,5", "M0,0 L5,5"},
        {"M 10 20 30", "M10,20"},
        {"M 10 L 20 30", "M20,30"},
        {"M 1 Z", "M1,0"},
        {"M1,2,L3,4", "M1,2 L3,4"},
        {"M1 2L3 4", "M1,2 L3,4"},
        {"\tM\r\n1\n2 L 3,4", "M1,2 L3,4"},
        {"M+1.5e1,-.5 L.25,1E1", "M15,-0.5 L0.25,10"},
        {"M 0 0 L 10-5", "M0,0"},
        {"M 0 0 L 10-5 7", "M0,0 L10,7"},
        {"M0,0 A 1 1 0 0 1 10", "M0,0"},
        {"M0,0 C 1,1 2,2", "M0,0"},
        {"", ""},
        {" , ", ""},
    };
    for (const SyntaxCase &c : cases) {
        SCOPED_TRACE(c.data);
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        EXPECT_EQ(Parse(c.data, fillRule), c.path);
        EXPECT_EQ(fillRule, c.fillRule);
    }
}

TEST(XPSAbbreviatedGeometry, FillRuleFollowsTheLastFCommand) {
    // F with 1 sets NonZero and with 0 sets EvenOdd. Lowercase f and an F with no number set
    // nothing, and the last F in the text decides.
    const SyntaxCase cases[] = {
        {"F1 M0,0 L1,1", "M0,0 L1,1", XPSFillRule::NonZero},
        {"F 1 M0,0 L1,1", "M0,0 L1,1", XPSFillRule::NonZero},
        {"F0 M0,0 L1,1 F1", "M0,0 L1,1", XPSFillRule::NonZero},
        {"F1 F0 M0,0", "M0,0", XPSFillRule::EvenOdd},
        {"F2 M0,0", "M0,0", XPSFillRule::NonZero},
        {"F1 1 0 M0,0", "M0,0", XPSFillRule::EvenOdd},
        {"f1 M0,0 L1,1", "M0,0 L1,1", XPSFillRule::EvenOdd},
        {"F M0,0", "", XPSFillRule::EvenOdd},
        {"F1.9", "", XPSFillRule::NonZero},
    };
    for (const SyntaxCase &c : cases) {
        SCOPED_TRACE(c.data);
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        EXPECT_EQ(Parse(c.data, fillRule), c.path);
        EXPECT_EQ(fillRule, c.fillRule);
    }
    // Text without an F leaves the caller's rule as it was.
    XPSFillRule kept = XPSFillRule::NonZero;
    Parse("M0,0 L1,1", kept);
    EXPECT_EQ(kept, XPSFillRule::NonZero);
}

TEST(XPSAbbreviatedGeometry, StrayNumbersAndUnknownLettersAreSkipped) {
    // Unreadable numbers and unknown letters are passed over without stopping the parse; "1e400"
    // is out of range and is read as 0.
    const SyntaxCase cases[] = {
        {"1 2 M 3,4 L5,6", "M3,4 L5,6"},
        {"M0,0 X 1 2 3 L 5,5", "M0,0 L5,5"},
        {"M0,0 f 1 L 5,5", "M0,0 L5,5"},
        {"M0,0 L1,0 L1,1 Z 5 6 7 L 2,2", "M0,0 L1,0 L1,1 Z L2,2"},
        {"M0,0 L1,0 Z 1 1 1 1 1 1 1 1 1 1 1 1", "M0,0 L1,0 Z"},
        {"M0,0 E 5 L 1,1", "M0,0 L1,1"},
        {"M0,0 C0,10 10,10 10,0 X S 20,10 20,0", "M0,0 C0,10 10,10 10,0 C10,0 20,10 20,0"},
        {"M 1e400,5 L 1,1", "M0,5 L1,1"},
        {"M 0x10,5", "M10,5"},
        {"M inf,nan L 1,1", "M0,0"},
        {"M é 5 L 1,1", "M1,1"},
    };
    for (const SyntaxCase &c : cases) {
        SCOPED_TRACE(c.data);
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        EXPECT_EQ(Parse(c.data, fillRule), c.path);
    }
}

TEST(XPSAbbreviatedGeometry, CommandsWithNonFiniteCoordinatesAreLeftOut) {
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
    // The relative line lands at 1e308 + 1e308, which overflows to infinity, so only the move and
    // the final line remain.
    auto path = ParseAbbreviatedGeometry("M 1e308,0 l 1e308,0 L 5,5", fillRule);
    ASSERT_NE(path, nullptr);
    auto steps = PathSteps(*path);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].command, XPath::kLineTo);
    EXPECT_EQ(steps[1].end, XPoint(5, 5));

    path = ParseAbbreviatedGeometry("M0,0 Q 1e308,0 0,0 L 5,5", fillRule);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(PathText(*path), "M0,0 L5,5");

    // The skipped curve leaves no reflection behind: the smooth curve starts at the current point.
    path = ParseAbbreviatedGeometry("M0,0 C 1,1 1e308,0 -1e308,1 S 1,1 2,2", fillRule);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(PathText(*path), "M0,0 C0,0 1,1 2,2");
}

// Huge or tiny radii, rotations and coordinates, and relative steps that overflow, must all leave
// every coordinate finite.
TEST(XPSAbbreviatedGeometry, ExtremeNumbersNeverGiveNonFinitePoints) {
    const char *const cases[] = {
        "M0,0 A 1e300,1e300 0 0 1 10,0",
        "M0,0 A 1e-300,1e-300 0 0 1 10,0",
        "M0,0 A 1e300,1e-300 45 1 0 10,10",
        "M0,0 A 10,10 1e300 1 0 10,10",
        "M0,0 A 5,5 0 1 1 1e300,1e300",
        "M-1e300,-1e300 A 5,5 0 1 1 1e300,1e300",
        "M1e300,1e300 a 1e300,1e300 90 1 1 1e300,1e300",
        "M0,0 A 1e-310,1e-310 0 0 1 1e-300,0",
        "M1e308,1e308 c 1e308,1e308 1e308,1e308 1e308,1e308",
        "M-1e308,0 h -1e308 v -1e308 q 1e308,1e308 1e308,1e308",
    };
    for (const char *data : cases) {
        SCOPED_TRACE(data);
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        const auto path = ParseAbbreviatedGeometry(data, fillRule);
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(PathIsFinite(*path));
    }
}

// 3,000 strings of up to 79 characters are drawn from command letters, digits, signs and
// separators. The fixed seed makes any failure repeatable, and sizeof alphabet - 1 keeps the
// terminator out of the draw.
TEST(XPSAbbreviatedGeometry, RandomTextParsesToFinitePaths) {
    static const char alphabet[] = "MmLlHhVvCcSsQqAaZzFfEe0123456789+-.,  \t\n";
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string data(random() % 80, ' ');
        for (char &c : data)
            c = alphabet[random() % (sizeof alphabet - 1)];
        SCOPED_TRACE(data);
        XPSFillRule fillRule = XPSFillRule::EvenOdd;
        const auto path = ParseAbbreviatedGeometry(data, fillRule);
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(PathIsFinite(*path));
        EXPECT_TRUE(fillRule == XPSFillRule::EvenOdd || fillRule == XPSFillRule::NonZero);
    }
}

// A single L followed by 100,000 pairs gives one line per pair, plus the move; the last ends at
// (100000, 100000 % 7) = (100000, 5).
TEST(XPSAbbreviatedGeometry, LongPointListsRepeatTheCommand) {
    std::string data = "M0,0 L";
    for (int i = 1; i <= 100000; ++i)
        data += ' ' + std::to_string(i) + ',' + std::to_string(i % 7);
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
    const auto path = ParseAbbreviatedGeometry(data, fillRule);
    ASSERT_NE(path, nullptr);
    const auto steps = PathSteps(*path);
    ASSERT_EQ(steps.size(), 100001u);
    EXPECT_EQ(steps.back().end, XPoint(100000, 100000 % 7));
}

// Points of an arc path after its first move, with the end point.
std::vector<XPoint> ArcPoints(const std::string &data) {
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
    const auto path = ParseAbbreviatedGeometry(data, fillRule);
    std::vector<XPoint> points;
    if (!path)
        return points;
    const auto steps = PathSteps(*path);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].command, XPath::kLineTo);
        points.push_back(steps[i].end);
    }
    return points;
}

// The shortest text that reads back as `v`.
std::string Exact(double v) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

struct ArcCase {
    std::string data;
    XPoint centre;
    double rx, ry, degrees;
    // Sign of the y offset from the centre that the arc's middle point has, in the ellipse's own frame.
    int side;
    XPoint end;
};

TEST(XPSAbbreviatedGeometry, ArcsRunAlongTheirEllipse) {
    // These points lie at ±30° on a circle of radius 20 about (50,50), which are the ends of the
    // major axis of the 20 by 10 ellipse turned by 30°.
    const double c30 = 20 * std::cos(M_PI / 6), s30 = 20 * std::sin(M_PI / 6);
    const std::string rotatedStart = "M" + Exact(50 + c30) + "," + Exact(50 + s30);
    const std::string rotatedEnd = Exact(50 - c30) + "," + Exact(50 - s30);
    // A radius too small to reach the end point is scaled up ("A 1,1" to 10,0 uses radius 5), and
    // a rotation of 390° acts as 30°.
    const ArcCase cases[] = {
        {"M0,0 A 10,5 0 0 1 20,0", {10, 0}, 10, 5, 0, -1, {20, 0}},
        {"M0,0 A 10,5 0 0 0 20,0", {10, 0}, 10, 5, 0, 1, {20, 0}},
        {"M0,0 A 10,5 0 1 1 20,0", {10, 0}, 10, 5, 0, -1, {20, 0}},
        {"M0,0 A 1,1 0 0 1 10,0", {5, 0}, 5, 5, 0, -1, {10, 0}},
        {"M5,5 a 10,5 0 0 1 20,0", {15, 5}, 10, 5, 0, -1, {25, 5}},
        {"M10,0 A 10,10 0 0 1 0,10", {0, 0}, 10, 10, 0, 1, {0, 10}},
        {"M10,0 A 10,10 0 1 0 0,10", {0, 0}, 10, 10, 0, -1, {0, 10}},
        {rotatedStart + " A 20,10 30 0 1 " + rotatedEnd, {50, 50}, 20, 10, 30, 1, {50 - c30, 50 - s30}},
        {rotatedStart + " A 20,10 390 0 0 " + rotatedEnd, {50, 50}, 20, 10, 30, -1, {50 - c30, 50 - s30}},
    };
    for (const ArcCase &c : cases) {
        SCOPED_TRACE(c.data);
        const auto points = ArcPoints(c.data);
        ASSERT_GT(points.size(), 20u);
        EXPECT_NEAR(points.back().x, c.end.x, 1e-6);
        EXPECT_NEAR(points.back().y, c.end.y, 1e-6);
        const double angle = c.degrees * M_PI / 180;
        // Moves a point into the ellipse's own frame by subtracting the centre and rotating by
        // minus the angle, where it must satisfy (x/rx)² + (y/ry)² = 1.
        const auto local = [&](const XPoint &p) {
            const double dx = p.x - c.centre.x, dy = p.y - c.centre.y;
            return XPoint(std::cos(angle) * dx + std::sin(angle) * dy,
                          -std::sin(angle) * dx + std::cos(angle) * dy);
        };
        for (const XPoint &p : points) {
            const XPoint q = local(p);
            EXPECT_NEAR((q.x / c.rx) * (q.x / c.rx) + (q.y / c.ry) * (q.y / c.ry), 1, 1e-4);
        }
        // The side on which the middle point lies tells which of the two arcs the sweep flag
        // picked.
        const XPoint middle = local(points[points.size() / 2]);
        EXPECT_EQ(middle.y > 0 ? 1 : -1, c.side);
    }
}

TEST(XPSAbbreviatedGeometry, LargeArcTakesTheLongWayRound) {
    const auto small = ArcPoints("M10,0 A 10,10 0 0 1 0,10");
    const auto large = ArcPoints("M10,0 A 10,10 0 1 1 0,10");
    // With radius 10, the quarter arc takes about 90 segments and the three-quarter arc about 270,
    // one per degree of turn.
    EXPECT_NEAR(double(small.size()), 90, 2);
    EXPECT_NEAR(double(large.size()), 270, 2);
}

} // namespace
