#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"

#include "GeometryPrinting.h"

#include "XException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Segment {
    int32_t command;
    std::vector<double> coords;
    bool operator==(const Segment &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Segment &s) {
    out << "[" << s.command;
    for (double v : s.coords)
        out << " " << v;
    return out << "]";
}

Segment Move(double x, double y) {
    return {XPath::kMoveTo, {x, y}};
}
Segment Line(double x, double y) {
    return {XPath::kLineTo, {x, y}};
}
Segment Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    return {XPath::kCurveTo, {x1, y1, x2, y2, x3, y3}};
}
Segment Close() {
    return {XPath::kClosePath, {}};
}

// The path's items read back as commands with their coordinates.
std::vector<Segment> Segments(const XPath &path) {
    std::vector<Segment> segments;
    const XPathItem *items = path.GetItems();
    for (int32_t i = 0; i < path.GetLength();) {
        Segment s{items[i].command, {}};
        const int32_t count = s.command == XPath::kCurveTo ? 6 : s.command == XPath::kClosePath ? 0 : 2;
        for (int32_t k = 1; k <= count; ++k)
            s.coords.push_back(items[i + k].coord);
        segments.push_back(s);
        i += 1 + count;
    }
    return segments;
}

// Points of every line to after the first segment.
std::vector<XPoint> LinePoints(const XPath &path) {
    std::vector<XPoint> points;
    for (const Segment &s : Segments(path))
        if (s.command == XPath::kLineTo)
            points.emplace_back(s.coords[0], s.coords[1]);
    return points;
}

} // namespace

TEST(XPath, NewPathIsEmpty) {
    XPath path;
    EXPECT_EQ(path.GetLength(), 0);
    EXPECT_EQ(path.GetCapacity(), 0);
    EXPECT_EQ(path.GetLastCommand(), -1);
    EXPECT_EQ(path.GetCurrentPoint(), XPoint(0, 0));
}

TEST(XPath, DropsDegenerateSegmentsAsTheyAreAdded) {
    struct Case {
        std::string name;
        std::function<void(XPath &)> build;
        std::vector<Segment> expected;
    };
    const Case cases[] = {
        {"drawing on an empty path is ignored",
         [](XPath &p) {
             p.LineTo(1, 1);
             p.CurveTo(1, 2, 3, 4, 5, 6);
             p.ClosePath();
         },
         {}},
        {"a move to after a move to replaces it",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.MoveTo(5, 5);
             p.LineTo(6, 6);
         },
         {Move(5, 5), Line(6, 6)}},
        {"a zero-length line after a move to is kept, a repeat is not",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(0, 0);
             p.LineTo(0, 0);
         },
         {Move(0, 0), Line(0, 0)}},
        {"a repeated line end is dropped",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(3, 4);
             p.LineTo(3, 4);
             p.LineTo(3, 5);
         },
         {Move(0, 0), Line(3, 4), Line(3, 5)}},
        {"close path twice adds one",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(1, 0);
             p.ClosePath();
             p.ClosePath();
         },
         {Move(0, 0), Line(1, 0), Close()}},
        {"a move to after a close path starts a new subpath",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(1, 0);
             p.ClosePath();
             p.MoveTo(2, 2);
         },
         {Move(0, 0), Line(1, 0), Close(), Move(2, 2)}},
        {"after a close path a line to the subpath start is dropped",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.ClosePath();
             p.LineTo(0, 0);
         },
         {Move(0, 0), Line(10, 0), Close()}},
        {"after a close path a line to the end of the closed subpath is kept",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.LineTo(10, 10);
             p.ClosePath();
             p.LineTo(10, 10);
         },
         {Move(0, 0), Line(10, 0), Line(10, 10), Close(), Line(10, 10)}},
        {"curve with controls on its ends after a move to becomes a line",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(0, 0, 5, 5, 5, 5);
         },
         {Move(0, 0), Line(5, 5)}},
        {"curve of four equal points after a move to becomes a zero-length line",
         [](XPath &p) {
             p.MoveTo(2, 2);
             p.CurveTo(2, 2, 2, 2, 2, 2);
         },
         {Move(2, 2), Line(2, 2)}},
        {"curve of four equal points after a line adds nothing",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(2, 2);
             p.CurveTo(2, 2, 2, 2, 2, 2);
         },
         {Move(0, 0), Line(2, 2)}},
        {"curve with controls on its ends after a line becomes a line",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(2, 2);
             p.CurveTo(2, 2, 7, 1, 7, 1);
         },
         {Move(0, 0), Line(2, 2), Line(7, 1)}},
        {"curve whose controls both sit on its start becomes a line",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(0, 0, 0, 0, 4, 4);
         },
         {Move(0, 0), Line(4, 4)}},
        {"curve whose controls both sit on its end becomes a line",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(4, 4, 4, 4, 4, 4);
         },
         {Move(0, 0), Line(4, 4)}},
        {"curve with equal controls away from both ends stays a curve",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(2, 3, 2, 3, 4, 0);
         },
         {Move(0, 0), Curve(2, 3, 2, 3, 4, 0)}},
        {"curve with its first control on its start stays a curve",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(0, 0, 2, 3, 4, 0);
         },
         {Move(0, 0), Curve(0, 0, 2, 3, 4, 0)}},
        {"curve with its second control on its end stays a curve",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(1, 3, 4, 0, 4, 0);
         },
         {Move(0, 0), Curve(1, 3, 4, 0, 4, 0)}},
        {"curve after a close path starts at the subpath start",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.ClosePath();
             p.CurveTo(10, 0, 5, 5, 5, 5);
         },
         {Move(0, 0), Line(10, 0), Close(), Curve(10, 0, 5, 5, 5, 5)}},
        {"CurveToV takes the current point as first control",
         [](XPath &p) {
             p.MoveTo(1, 1);
             p.CurveToV(2, 3, 4, 0);
         },
         {Move(1, 1), Curve(1, 1, 2, 3, 4, 0)}},
        {"CurveToY takes the end point as second control",
         [](XPath &p) {
             p.MoveTo(1, 1);
             p.CurveToY(2, 3, 4, 0);
         },
         {Move(1, 1), Curve(2, 3, 4, 0, 4, 0)}},
    };
    for (const Case &c : cases) {
        XPath path;
        c.build(path);
        EXPECT_EQ(Segments(path), c.expected) << c.name;
    }
}

TEST(XPath, LastCommandIndexesTheNewestCommand) {
    XPath path;
    path.MoveTo(0, 0);
    EXPECT_EQ(path.GetLastCommand(), 0);
    path.LineTo(1, 1);
    EXPECT_EQ(path.GetLastCommand(), 3);
    path.CurveTo(2, 2, 3, 1, 4, 4);
    EXPECT_EQ(path.GetLastCommand(), 6);
    path.ClosePath();
    EXPECT_EQ(path.GetLastCommand(), 13);
    EXPECT_EQ(path.GetLength(), 14);
}

TEST(XPath, CurrentPointFollowsTheLastSegment) {
    struct Case {
        std::string name;
        std::function<void(XPath &)> build;
        XPoint expected;
    };
    const Case cases[] = {
        {"move", [](XPath &p) { p.MoveTo(3, 4); }, {3, 4}},
        {"replaced move",
         [](XPath &p) {
             p.MoveTo(3, 4);
             p.MoveTo(5, 6);
         },
         {5, 6}},
        {"line",
         [](XPath &p) {
             p.MoveTo(3, 4);
             p.LineTo(7, 8);
         },
         {7, 8}},
        {"curve",
         [](XPath &p) {
             p.MoveTo(3, 4);
             p.CurveTo(0, 9, 9, 0, 1, 2);
         },
         {1, 2}},
        {"close goes back to the subpath start",
         [](XPath &p) {
             p.MoveTo(9, 9);
             p.LineTo(10, 0);
             p.MoveTo(3, 4);
             p.LineTo(7, 8);
             p.LineTo(0, 8);
             p.ClosePath();
         },
         {3, 4}},
        {"line after close",
         [](XPath &p) {
             p.MoveTo(3, 4);
             p.LineTo(7, 8);
             p.ClosePath();
             p.LineTo(-1, -2);
         },
         {-1, -2}},
        {"arc",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.ArcTo(false, true, 5, 5, 0, 10, 0);
         },
         {10, 0}},
    };
    for (const Case &c : cases) {
        XPath path;
        c.build(path);
        EXPECT_EQ(path.GetCurrentPoint(), c.expected) << c.name;
    }
}

TEST(XPath, TransformMapsEveryPointAndTheCurrentPoint) {
    XPath path;
    path.MoveTo(1, 2);
    path.LineTo(3, 4);
    path.CurveTo(5, 6, 7, 8, 9, 10);
    path.ClosePath();
    path.MoveTo(-1, -2);
    path.LineTo(0, 0);
    path.Transform(XMatrix(2, 0, 0, -1, 10, 20));
    EXPECT_EQ(Segments(path), (std::vector<Segment>{Move(12, 18), Line(16, 16), Curve(20, 14, 24, 12, 28, 10),
                                                    Close(), Move(8, 22), Line(10, 20)}));
    EXPECT_EQ(path.GetCurrentPoint(), XPoint(10, 20));
    // The cached subpath start moves too: closing returns to the mapped start.
    path.ClosePath();
    EXPECT_EQ(path.GetCurrentPoint(), XPoint(8, 22));
}

TEST(XPath, AddRectAddsAClosedSubpathFromTheFirstCorner) {
    struct Case {
        XRect r;
        std::vector<Segment> expected;
    };
    const Case cases[] = {
        {{1, 2, 5, 7}, {Move(1, 2), Line(5, 2), Line(5, 7), Line(1, 7), Close()}},
        {{5, 7, 1, 2}, {Move(5, 7), Line(1, 7), Line(1, 2), Line(5, 2), Close()}},
        {{-3, -4, 0, 0}, {Move(-3, -4), Line(0, -4), Line(0, 0), Line(-3, 0), Close()}},
    };
    for (const Case &c : cases) {
        XPath path;
        path.AddRect(c.r);
        EXPECT_EQ(Segments(path), c.expected) << c.r;
        EXPECT_EQ(path.GetCurrentPoint(), XPoint(c.r.x1, c.r.y1)) << c.r;
    }
}

TEST(XPath, IsFiniteChecksEveryCoordinate) {
    struct Case {
        const char *name;
        std::function<void(XPath &)> build;
        bool finite;
    };
    const Case cases[] = {
        {"empty", [](XPath &) {}, true},
        {"rectangle",
         [](XPath &p) {
             p.AddRect({0, 0, 1e308, 1e308});
         },
         true},
        {"move to infinity", [](XPath &p) { p.MoveTo(kInf, 0); }, false},
        {"line to NaN",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(1, kNaN);
         },
         false},
        {"curve control point",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(1, 1, -kInf, 2, 3, 3);
         },
         false},
        {"curve end point",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(1, 1, 2, 2, 3, kInf);
         },
         false},
        {"closed then moved",
         [](XPath &p) {
             p.AddRect({0, 0, 1, 1});
             p.MoveTo(2, 2);
         },
         true},
        {"mapped out of range",
         [](XPath &p) {
             p.AddRect({0, 0, 1e200, 1});
             p.Transform(XMatrix(1e200, 0, 0, 1, 0, 0));
         },
         false},
    };
    for (const Case &c : cases) {
        XPath path;
        c.build(path);
        EXPECT_EQ(path.IsFinite(), c.finite) << c.name;
    }
}

TEST(XPath, CloneCopiesItemsCapacityAndState) {
    XPath path;
    path.MoveTo(1, 2);
    for (int i = 0; i < 20; ++i)
        path.LineTo(i, i * 2);
    path.ClosePath();
    const auto copy = XPath::Clone(path);
    EXPECT_EQ(Segments(*copy), Segments(path));
    EXPECT_EQ(copy->GetCapacity(), path.GetCapacity());
    EXPECT_EQ(copy->GetLastCommand(), path.GetLastCommand());
    EXPECT_EQ(copy->GetCurrentPoint(), XPoint(1, 2));
    copy->LineTo(50, 50);
    EXPECT_NE(Segments(*copy), Segments(path));
    EXPECT_TRUE(Segments(*XPath::Clone(XPath())).empty());
}

TEST(XPath, CapacityGrowsInStepsOf36AtLeastDoubling) {
    XPath path;
    path.MoveTo(0, 0);
    EXPECT_EQ(path.GetCapacity(), 36);
    for (int i = 1; i <= 11; ++i)
        path.LineTo(i, 0);
    EXPECT_EQ(path.GetLength(), 36);
    EXPECT_EQ(path.GetCapacity(), 36);
    path.LineTo(100, 0);
    EXPECT_EQ(path.GetCapacity(), 108);
    std::set<int32_t> capacities;
    for (int i = 0; i < 100000; ++i) {
        path.LineTo(i, 1);
        capacities.insert(path.GetCapacity());
        ASSERT_LE(path.GetLength(), path.GetCapacity());
        ASSERT_EQ(path.GetCapacity() % 36, 0);
    }
    EXPECT_LT(capacities.size(), 20u);
}

TEST(XPath, ReserveBeyondTheItemLimitThrows) {
    XPath path;
    try {
        path.Reserve(int64_t(1) << 31);
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kAllocationFailed);
    }
}

TEST(XPath, BoundsIncludeEveryPointAndTheStroke) {
    struct Case {
        std::string name;
        std::function<void(XPath &)> build;
        XMatrix m;
        double width;
        int join;
        double miterLimit;
        XRect expected;
    };
    const auto line = [](XPath &p) {
        p.MoveTo(0, 0);
        p.LineTo(10, 5);
    };
    const Case cases[] = {
        {"round join widens by the width", line, {}, 2, 1, 10, {-2, -2, 12, 7}},
        {"miter join widens by the miter length", line, {}, 2, 0, 10, {-20, -20, 30, 25}},
        {"miter limit of 1 is not applied", line, {}, 2, 0, 1, {-2, -2, 12, 7}},
        {"clipped miter join is not widened by the limit", line, {}, 2, 3, 10, {-2, -2, 12, 7}},
        {"zero width counts as 1", line, {}, 0, 2, 10, {-1, -1, 11, 6}},
        {"matrix maps points and scales the stroke",
         line,
         {3, 0, 0, -1, 100, 0},
         2,
         1,
         10,
         {94, -11, 136, 6}},
        {"curve control points count",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.CurveTo(5, -10, 15, 20, 10, 0);
         },
         {},
         -1,
         0,
         0,
         {0, -10, 15, 20}},
        {"a trailing move does not count",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(1, 1);
             p.MoveTo(100, 100);
         },
         {},
         -1,
         0,
         0,
         {0, 0, 1, 1}},
        {"a move followed by drawing counts",
         [](XPath &p) {
             p.MoveTo(0, 0);
             p.LineTo(1, 1);
             p.ClosePath();
             p.MoveTo(-100, 100);
             p.LineTo(-99, 99);
         },
         {},
         -1,
         0,
         0,
         {-100, 0, 1, 100}},
        {"a single move has empty bounds", [](XPath &p) { p.MoveTo(5, 5); }, {}, 2, 1, 10, {0, 0, 0, 0}},
        {"an empty path has empty bounds", [](XPath &) {}, {}, 2, 1, 10, {0, 0, 0, 0}},
        {"a dot has the bounds of its point",
         [](XPath &p) {
             p.MoveTo(5, 6);
             p.LineTo(5, 6);
         },
         {},
         -1,
         0,
         0,
         {5, 6, 5, 6}},
    };
    for (const Case &c : cases) {
        XPath path;
        c.build(path);
        XStrokeState stroke;
        stroke.m_LineWidth = c.width;
        stroke.m_LineJoin = c.join;
        stroke.m_MiterLimit = c.miterLimit;
        EXPECT_EQ(path.GetBounds(c.width < 0 ? nullptr : &stroke, c.m), c.expected) << c.name;
    }
}

TEST(XPath, ArcSegmentAddsOneDegreeStepsWithoutItsEnds) {
    struct Case {
        bool increasing;
        double start, end;
        int count;
        double firstDegrees;
    };
    const Case cases[] = {
        {true, 0, kPi / 2, 89, 1},
        {false, 0, kPi / 2, 269, 359},
        {true, kPi / 2, 0, 269, 91},
        {false, kPi / 2, 0, 89, 89},
        {true, 1, 1, 0, 0},
        {false, 1, 1, 359, 1 * 180 / kPi - 1},
        {true, 0, -7 * kPi / 2, 89, 1},
        {true, 0, 1e300, 359, 1},
        {false, 0, 1e300, 0, 0},
        {true, 1e20, 0, -1, 0},
        {true, kNaN, 1, 0, 0},
        {false, 0, kInf, 0, 0},
    };
    for (const Case &c : cases) {
        XPath path;
        path.MoveTo(100, 100);
        path.ArcSegment(XMatrix(10, 0, 0, 10, 0, 0), c.increasing, c.start, c.end);
        const std::vector<XPoint> points = LinePoints(path);
        if (c.count < 0) {
            EXPECT_LE(points.size(), 361u);
            continue;
        }
        ASSERT_EQ(points.size(), size_t(c.count)) << c.start << " " << c.end;
        if (c.count > 0) {
            const double first = c.firstDegrees * kPi / 180;
            EXPECT_NEAR(points[0].x, 10 * std::cos(first), 1e-9);
            EXPECT_NEAR(points[0].y, 10 * std::sin(first), 1e-9);
        }
    }
}
