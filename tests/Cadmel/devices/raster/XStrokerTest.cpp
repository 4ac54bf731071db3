#include "raster/XStroker.h"

#include "../../pixmap/PixmapTestSupport.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "raster/XClippingsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

using pixmaptest::MapPtr;

namespace {

constexpr int kWidth = 24, kHeight = 12;
constexpr double kFlatness = 0.05;

struct Stroked {
    MapPtr map;
    int edges;
    XIntRect bounds;

    int At(int x, int y) const { return map->m_Samples[y * map->m_Width + x]; }
    // Sum of coverage over the map, in pixels.
    double Area() const {
        double sum = 0;
        for (int i = 0; i < map->m_Width * map->m_Height; ++i)
            sum += map->m_Samples[i] / 255.0;
        return sum;
    }
};

// Runs `flatten` into a fresh edge list over a kWidth x kHeight map and fills it with the non-zero rule.
Stroked Convert(const std::function<void(XClippingsContext &)> &flatten,
                XIntRect area = {0, 0, kWidth, kHeight}) {
    XClippingsContext cc;
    cc.Reset(area);
    flatten(cc);
    cc.SortEdges();
    MapPtr map(new XPixelMap(nullptr, kWidth, kHeight, nullptr));
    const XIntRect clip = XIntRect::Intersect(cc.GetBounds(), map->GetBounds());
    if (cc.GetEdgeCount() > 0 && !clip.IsEmpty())
        cc.ScanConvert(false, clip, *map, nullptr);
    return {std::move(map), cc.GetEdgeCount(), cc.GetBounds()};
}

XStrokeState State(int cap, int join, double miterLimit = 10, std::vector<double> dashes = {},
                   double phase = 0) {
    XStrokeState s;
    s.m_StartCap = s.m_EndCap = s.m_DashCap = cap;
    s.m_LineJoin = join;
    s.m_MiterLimit = miterLimit;
    s.m_DashPhase = phase;
    s.SetDashes(dashes);
    return s;
}

Stroked Stroke(const XPath &path, const XStrokeState &state, double width) {
    return Convert([&](XClippingsContext &cc) {
        if (state.m_DashCount > 0)
            FlattenDashedStrokePath(path, cc, state, XMatrix(), kFlatness, width);
        else
            FlattenStrokePath(path, cc, state, XMatrix(), kFlatness, width);
    });
}

std::unique_ptr<XPath> Line(double x0, double y0, double x1, double y1) {
    auto path = std::make_unique<XPath>();
    path->MoveTo(x0, y0);
    path->LineTo(x1, y1);
    return path;
}

// Area of the regular polygon of n chords inscribed in a circle of radius r.
double PolygonArea(int n, double r) {
    return n * r * r * std::sin(2 * std::numbers::pi / n) / 2;
}

// Adds an open polyline through `points` to `path`.
void AddPolyline(XPath &path, std::initializer_list<XPoint> points) {
    bool first = true;
    for (const XPoint &p : points) {
        if (first)
            path.MoveTo(p.x, p.y);
        else
            path.LineTo(p.x, p.y);
        first = false;
    }
}

} // namespace

TEST(XStroker, FillClosesEverySubpath) {
    XPath path;
    AddPolyline(path, {{0, 0}, {10, 0}, {10, 10}});
    AddPolyline(path, {{12, 0}, {22, 0}, {22, 10}});
    const Stroked filled =
        Convert([&](XClippingsContext &cc) { FlattenFillPath(path, cc, XMatrix(), kFlatness); });
    // Two triangles, each closed back to its own start.
    EXPECT_EQ(filled.At(9, 1), 255);
    EXPECT_EQ(filled.At(1, 8), 0);
    EXPECT_EQ(filled.At(21, 1), 255);
    EXPECT_EQ(filled.At(13, 8), 0);
    EXPECT_EQ(filled.edges, 4);
}

TEST(XStroker, CapsExtendTheLineEnds) {
    struct Case {
        int cap;
        int leftOfStart, atEnd, rightOfEnd;
    };
    // Line from x 4 to 16 at y 6, width 2: rows 5 and 6 covered.
    const Case cases[] = {
        {XStrokeState::kCapFlat, 0, 0, 0},
        {XStrokeState::kCapSquare, 255, 255, 0},
        {XStrokeState::kCapRound, 195, 195, 0}, // quarter circles of radius 1 (as chords) in the end pixels
        {XStrokeState::kCapTriangle, 127, 127, 0}, // half of each end pixel
    };
    for (const Case &c : cases) {
        const Stroked s = Stroke(*Line(4, 6, 16, 6), State(c.cap, 0), 2);
        EXPECT_EQ(s.At(10, 5), 255) << c.cap;
        EXPECT_EQ(s.At(10, 6), 255) << c.cap;
        EXPECT_EQ(s.At(10, 4), 0) << c.cap;
        // Sub-samples are taken at the top left of their cell: a diagonal is off by up to 20 either way.
        EXPECT_NEAR(s.At(3, 5), c.leftOfStart, 20) << c.cap;
        EXPECT_NEAR(s.At(16, 6), c.atEnd, 20) << c.cap;
        EXPECT_EQ(s.At(17, 6), c.rightOfEnd) << c.cap;
    }
}

TEST(XStroker, ZeroLengthSegmentIsARoundDotOnlyWithRoundCaps) {
    const Stroked round = Stroke(*Line(10, 6, 10, 6), State(XStrokeState::kCapRound, 0), 4);
    EXPECT_NEAR(round.Area(), PolygonArea(15, 2), 0.1); // 15 chords: ceil (pi / (sqrt 2 sqrt (0.05 / 2)))
    EXPECT_EQ(round.At(9, 5), 255);
    EXPECT_EQ(round.bounds, (XIntRect{8, 4, 12, 8}));
    for (const int cap : {XStrokeState::kCapFlat, XStrokeState::kCapSquare, XStrokeState::kCapTriangle})
        EXPECT_EQ(Stroke(*Line(10, 6, 10, 6), State(cap, 0), 4).edges, 0) << cap;
}

TEST(XStroker, JoinsAtTheCornersOfAClosedRectangle) {
    struct Case {
        int join;
        int corner;
    };
    // The outer corner pixel (4, 2) of a rectangle (5,3)-(15,9) stroked 2 wide.
    const Case cases[] = {
        {XStrokeState::kJoinMiterOrBevel, 255},
        {XStrokeState::kJoinBevel, 127},
        {XStrokeState::kJoinRound, 195},
        {XStrokeState::kJoinMiterClipped, 255},
    };
    for (const Case &c : cases) {
        XPath path;
        path.AddRect({5, 3, 15, 9});
        const Stroked s = Stroke(path, State(XStrokeState::kCapSquare, c.join), 2);
        for (const auto &[x, y] : {std::pair{4, 2}, std::pair{15, 2}, std::pair{15, 9}, std::pair{4, 9}})
            EXPECT_NEAR(s.At(x, y), c.corner, 20) << "join " << c.join << " at " << x << "," << y;
        EXPECT_EQ(s.At(10, 6), 0) << c.join; // inside stays empty: no caps, no fill
        EXPECT_EQ(s.At(10, 2), 255) << c.join;
    }
}

TEST(XStroker, SharpTurnMiterLimitAndClippedMiter) {
    // A sharp V with its turn at (100, 2); the outline is bounded by the tip the join leaves.
    XPath path;
    AddPolyline(path, {{0, 0}, {100, 2}, {0, 4}});
    auto tipX = [&](int join, double limit) {
        int right = 0;
        Convert(
            [&](XClippingsContext &cc) {
                FlattenStrokePath(path, cc, State(XStrokeState::kCapFlat, join, limit), XMatrix(), kFlatness,
                                  2);
                cc.SortEdges();
                right = cc.GetBounds().x2;
            },
            {0, -200, 400, 200});
        return right;
    };
    EXPECT_LE(tipX(XStrokeState::kJoinMiterOrBevel, 4), 102);      // over the limit: bevel
    EXPECT_NEAR(tipX(XStrokeState::kJoinMiterClipped, 4), 105, 1); // cut at 4 half widths from the turn
    EXPECT_GT(tipX(XStrokeState::kJoinMiterOrBevel, 1000), 140);   // full miter, about 50 half widths
}

TEST(XStroker, DashesPhaseAndDots) {
    struct Case {
        const char *name;
        std::vector<double> dashes;
        double phase;
        int cap;
        std::vector<int> covered; // per pixel column 0..11 at row 6
    };
    const Case cases[] = {
        {"2 on 2 off", {2, 2}, 0, XStrokeState::kCapFlat, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0}},
        {"phase 1", {2, 2}, 1, XStrokeState::kCapFlat, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}},
        {"phase beyond the pattern", {2, 2}, 9, XStrokeState::kCapFlat, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        const Stroked s = Stroke(*Line(0, 6.5, 12, 6.5), State(c.cap, 0, 10, c.dashes, c.phase), 1);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(s.At(x, 6) > 128, c.covered[static_cast<size_t>(x)] == 1) << c.name << " column " << x;
    }
    // Zero-length dashes become round dots of the line width, whatever the caps. The empty first dash is
    // walked past at the start, so the dots stand at 7, 12 and 17.
    const Stroked dots = Stroke(*Line(2, 6, 22, 6), State(XStrokeState::kCapFlat, 0, 10, {0, 5}), 2);
    EXPECT_NEAR(dots.Area(), 3 * PolygonArea(10, 1), 0.1);
    for (const int x : {7, 12, 17})
        EXPECT_NEAR(dots.At(x, 5), 195, 20) << x;
    for (const int x : {2, 4, 9, 22})
        EXPECT_EQ(dots.At(x, 5), 0) << x;
}

TEST(XStroker, PatternsTooShortToSeeAreSolid) {
    const Stroked solid = Stroke(*Line(2, 6, 20, 6), State(XStrokeState::kCapFlat, 0), 2);
    for (const auto &dashes : {std::vector<double>{0.002, 0.003}, std::vector<double>{0.2, 0.2}}) {
        Stroked dashed = Convert([&](XClippingsContext &cc) {
            FlattenDashedStrokePath(*Line(2, 6, 20, 6), cc, State(XStrokeState::kCapFlat, 0, 10, dashes),
                                    XMatrix::Scale(1, 1), kFlatness, 2);
        });
        if (dashes[0] > 0.1) {
            // 0.4 x largest coefficient 1 is below 0.5 as well.
            EXPECT_EQ(pixmaptest::Samples(*dashed.map), pixmaptest::Samples(*solid.map));
        } else {
            EXPECT_EQ(dashed.edges, solid.edges);
        }
    }
}

TEST(XStroker, DegenerateInputStaysBounded) {
    // Repeated points change nothing.
    XPath repeated, plain;
    AddPolyline(repeated, {{2, 6}, {8, 6}, {8.0001, 6}, {14, 6}});
    AddPolyline(plain, {{2, 6}, {8, 6}, {14, 6}});
    const XStrokeState round = State(XStrokeState::kCapRound, XStrokeState::kJoinRound);
    EXPECT_EQ(pixmaptest::Samples(*Stroke(repeated, round, 2).map),
              pixmaptest::Samples(*Stroke(plain, round, 2).map));
    // A huge phase over a short pattern is reduced in whole patterns, and the stroke still ends.
    const Stroked phased = Stroke(*Line(0, 6.5, 12, 6.5), State(0, 0, 10, {2, 2}, 4e15 + 1), 1);
    EXPECT_GT(phased.At(0, 6), 128);
    EXPECT_LT(phased.At(1, 6), 128);
    EXPECT_GT(phased.At(3, 6), 128);
    // Arcs wider than the edge budget allows are refused with a code.
    pixmaptest::ExpectThrowsCode(kAllocationFailed, [&] {
        XClippingsContext cc;
        cc.Reset({0, 0, 10, 10});
        FlattenStrokePath(*Line(5, 5, 5, 5), cc, round, XMatrix(), 1e-300, 1e200);
    });
}

TEST(XStroker, CurvesAreFlattenedIntoTheOutline) {
    XPath path;
    path.MoveTo(2, 10);
    path.CurveTo(2, 2, 20, 2, 20, 10);
    const Stroked s = Stroke(path, State(XStrokeState::kCapFlat, XStrokeState::kJoinRound), 1);
    // The curve's top lies at y = 4 at x = 11.
    EXPECT_GT(s.At(11, 4) + s.At(11, 3), 200);
    EXPECT_EQ(s.At(11, 8), 0);
    EXPECT_GT(s.edges, 20);
}
