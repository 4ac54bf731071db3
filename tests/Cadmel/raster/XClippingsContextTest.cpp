#include "raster/XClippingsContext.h"

#include "../pixmap/PixmapTestSupport.h"
#include "color/XDeviceColorSpaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using pixmaptest::MapPtr;
using pixmaptest::Samples;

namespace {

struct Quad {
    double x1, y1, x2, y2;
};

// Adds the rectangle as a closed path, clockwise (reversed: counter-clockwise).
void InsertRect(XClippingsContext &cc, const Quad &q, bool reversed = false) {
    const XPoint p[4] = {{q.x1, q.y1}, {q.x2, q.y1}, {q.x2, q.y2}, {q.x1, q.y2}};
    for (int i = 0; i < 4; ++i) {
        const XPoint &a = p[reversed ? (4 - i) % 4 : i];
        const XPoint &b = p[reversed ? (3 - i) % 4 : (i + 1) % 4];
        cc.InsertEdge(a.x, a.y, b.x, b.y);
    }
}

// Scan-converts the inserted edges as alpha into a new one-channel map of width x height at the origin.
MapPtr ConvertToAlpha(XClippingsContext &cc, int32_t width, int32_t height, bool evenOdd) {
    MapPtr map(new XPixelMap(nullptr, width, height, nullptr));
    cc.SortEdges();
    const XIntRect clip = XIntRect::Intersect(cc.GetBounds(), map->GetBounds());
    if (!clip.IsEmpty())
        cc.ScanConvert(evenOdd, clip, *map, nullptr);
    return map;
}

MapPtr FillRects(const std::vector<Quad> &quads, int32_t width, int32_t height, bool evenOdd = false) {
    XClippingsContext cc;
    cc.Reset({0, 0, width, height});
    for (const Quad &q : quads)
        InsertRect(cc, q);
    return ConvertToAlpha(cc, width, height, evenOdd);
}

uint8_t At(const XPixelMap &map, int x, int y) {
    return map.m_Samples[(y * map.m_Width + x) * map.m_Channels];
}

} // namespace

TEST(XClippingsContext, WholePixelRectangleCoversEveryPixel) {
    const MapPtr map = FillRects({{0, 0, 10, 10}}, 10, 10);
    EXPECT_EQ(Samples(*map), std::vector<uint8_t>(100, 255));
}

// Coverage is (sub-samples inside) x 256 >> 8 on the 17 x 15 grid, so exact values follow from the
// floors of x x 17 and y x 15.
TEST(XClippingsContext, SubPixelEdgesGiveExactCoverage) {
    struct Case {
        Quad quad;
        int x, y;
        int expected;
    };
    const Case cases[] = {
        {{0.5, 0, 1, 10}, 0, 5, 135},   // columns 8..16 of 17 on all 15 sub-rows
        {{0.5, 0, 1, 10}, 1, 5, 0},     // nothing spills right
        {{0, 0.2, 3, 0.8}, 1, 0, 153},  // sub-rows 3..11, every column
        {{1.25, 2.5, 2, 4}, 1, 2, 104}, // columns 4..16 (13) x sub-rows 7..14 (8)
        {{1.25, 2.5, 2, 4}, 1, 3, 195}, // 13 x 15
        {{2.1, 1, 2.2, 2}, 2, 1, 30},   // columns 1..2 of pixel 2: 2 x 15
        {{3, 3, 3.01, 4}, 3, 3, 0},     // thinner than a sub-sample: floors meet
    };
    for (const Case &c : cases) {
        const MapPtr map = FillRects({c.quad}, 6, 6);
        EXPECT_EQ(At(*map, c.x, c.y), c.expected) << c.quad.x1 << "," << c.quad.y1 << " pixel " << c.x;
    }
}

TEST(XClippingsContext, SlantedEdgeSteppedPerSubRow) {
    // Right triangle (0,0)-(10,0)-(0,10): on sub-row k the hypotenuse lies at column 170 - floor(170 k /
    // 150).
    XClippingsContext cc;
    cc.Reset({0, 0, 10, 10});
    cc.InsertEdge(0, 0, 10, 0);
    cc.InsertEdge(10, 0, 0, 10);
    cc.InsertEdge(0, 10, 0, 0);
    const MapPtr map = ConvertToAlpha(cc, 10, 10, false);
    for (int py = 0; py < 10; ++py) {
        for (int px = 0; px < 10; ++px) {
            int samples = 0;
            for (int k = py * 15; k < py * 15 + 15; ++k) {
                const int right = 170 - (170 * k) / 150;
                samples += std::clamp(right - 17 * px, 0, 17);
            }
            ASSERT_EQ(At(*map, px, py), samples) << px << "," << py;
        }
    }
}

TEST(XClippingsContext, WindingAndEvenOddRules) {
    struct Case {
        const char *name;
        bool innerReversed;
        bool evenOdd;
        int inside;
    };
    const Case cases[] = {
        {"same direction, non-zero", false, false, 255},
        {"same direction, even-odd", false, true, 0},
        {"reversed, non-zero", true, false, 0},
        {"reversed, even-odd", true, true, 0},
    };
    for (const Case &c : cases) {
        XClippingsContext cc;
        cc.Reset({0, 0, 10, 10});
        InsertRect(cc, {0, 0, 10, 10});
        InsertRect(cc, {3, 3, 7, 7}, c.innerReversed);
        const MapPtr map = ConvertToAlpha(cc, 10, 10, c.evenOdd);
        EXPECT_EQ(At(*map, 5, 5), c.inside) << c.name;
        EXPECT_EQ(At(*map, 1, 1), 255) << c.name;
    }
}

TEST(XClippingsContext, SquareDrawnTwiceIsEmptyUnderEvenOdd) {
    const MapPtr evenOdd = FillRects({{2, 2, 8, 8}, {2, 2, 8, 8}}, 10, 10, true);
    const MapPtr nonZero = FillRects({{2, 2, 8, 8}, {2, 2, 8, 8}}, 10, 10, false);
    EXPECT_EQ(Samples(*evenOdd), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(At(*nonZero, 4, 4), 255);
    EXPECT_EQ(At(*nonZero, 1, 1), 0);
}

TEST(XClippingsContext, HugeCoordinatesAreClippedNotOverflowed) {
    const double big = 1e30;
    const MapPtr all = FillRects({{-big, -big, big, big}}, 8, 8);
    EXPECT_EQ(Samples(*all), std::vector<uint8_t>(64, 255));

    const MapPtr half = FillRects({{4, -big, std::numeric_limits<double>::infinity(), big}}, 8, 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(At(*half, x, 3), x < 4 ? 0 : 255) << x;

    // A slanted edge far outside on the left is projected onto the clip box and keeps its winding.
    XClippingsContext cc;
    cc.Reset({0, 0, 8, 8});
    cc.InsertEdge(-1e9, 0, 6, 0);
    cc.InsertEdge(6, 0, 6, 8);
    cc.InsertEdge(6, 8, -2e9, 8);
    cc.InsertEdge(-2e9, 8, -1e9, 0);
    const MapPtr projected = ConvertToAlpha(cc, 8, 8, false);
    EXPECT_EQ(At(*projected, 0, 4), 255);
    EXPECT_EQ(At(*projected, 5, 4), 255);
    EXPECT_EQ(At(*projected, 6, 4), 0);
}

TEST(XClippingsContext, EdgesOutsideTheClipBoxAreDropped) {
    XClippingsContext cc;
    cc.Reset({0, 0, 10, 10});
    InsertRect(cc, {0, 20, 10, 30});
    EXPECT_EQ(cc.GetEdgeCount(), 0);
    EXPECT_TRUE(cc.GetBounds().IsEmpty());
}

TEST(XClippingsContext, NotANumberIsRefused) {
    XClippingsContext cc;
    cc.Reset({0, 0, 10, 10});
    const double nan = std::nan("");
    for (const Quad q : {Quad{nan, 0, 1, 1}, Quad{0, nan, 1, 1}, Quad{0, 0, nan, 1}, Quad{0, 0, 1, nan}}) {
        pixmaptest::ExpectThrowsCode(kScanConvertNotANumber, [&] { cc.InsertEdge(q.x1, q.y1, q.x2, q.y2); });
    }
    EXPECT_EQ(cc.GetEdgeCount(), 0);
}

TEST(XClippingsContext, HorizontalSegmentAddsNoEdge) {
    XClippingsContext cc;
    cc.Reset({0, 0, 10, 10});
    cc.InsertEdge(1, 5, 9, 5);
    cc.InsertEdge(1, 5.01, 9, 5.05); // same sub-row
    EXPECT_EQ(cc.GetEdgeCount(), 0);
}

TEST(XClippingsContext, RectangleDetection) {
    XClippingsContext square;
    square.Reset({0, 0, 10, 10});
    InsertRect(square, {2, 2, 7, 7});
    square.SortEdges();
    EXPECT_TRUE(square.IsRectangle());
    EXPECT_EQ(square.GetBounds(), (XIntRect{2, 2, 8, 8}));

    XClippingsContext triangle;
    triangle.Reset({0, 0, 10, 10});
    triangle.InsertEdge(0, 0, 5, 5);
    triangle.InsertEdge(5, 5, 0, 5);
    triangle.InsertEdge(0, 5, 0, 0);
    triangle.SortEdges();
    EXPECT_FALSE(triangle.IsRectangle());
}

TEST(XClippingsContext, BezierFlattening) {
    XClippingsContext cc;
    cc.Reset({0, 0, 1000, 1000});
    cc.InsertBezier(XMatrix(), 0, 1.0, {0, 0}, {0.5, 0.5}, {1.5, 1.5}, {2, 2});
    EXPECT_EQ(cc.GetEdgeCount(), 1);

    cc.Reset({0, 0, 1000, 1000});
    cc.InsertBezier(XMatrix(), 0, 0.001, {0, 0}, {900, 100}, {100, 900}, {900, 990});
    EXPECT_GT(cc.GetEdgeCount(), 100);
    EXPECT_LE(cc.GetEdgeCount(), 256);
}

TEST(XClippingsContext, ColourPaintedThroughCoverage) {
    MapPtr map(new XPixelMap(GetDeviceRGB(), 4, 1, nullptr));
    map->ClearWithValue(255); // opaque white
    XClippingsContext cc;
    cc.Reset(map->GetBounds());
    InsertRect(cc, {0.5, 0, 2, 1});
    cc.SortEdges();
    const uint8_t red[4] = {255, 0, 0, 255};
    cc.ScanConvert(false, XIntRect::Intersect(cc.GetBounds(), map->GetBounds()), *map, red);
    // Pixel 0: coverage 135, k = 256 x 136 >> 8 = 136; green d = 255 + (136 x -255 >> 8) = 119.
    const std::vector<uint8_t> expected = {255, 119, 119, 255, 255, 0,   0,   255,
                                           255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(Samples(*map), expected);
}

TEST(XClippingsContext, OnlyTheClipRowsArePainted) {
    XClippingsContext cc;
    cc.Reset({0, 0, 10, 10});
    InsertRect(cc, {0, 0, 10, 10});
    MapPtr map(new XPixelMap(nullptr, 10, 10, nullptr));
    cc.SortEdges();
    cc.ScanConvert(false, {2, 4, 6, 7}, *map, nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(At(*map, x, y), (x >= 2 && x < 6 && y >= 4 && y < 7) ? 255 : 0) << x << "," << y;
}

TEST(XClippingsContext, SharpConversionPaintsWholePixels) {
    XAntiAliasingSettings sharp{};
    SetAntiAliasingLevel(sharp, 0);
    ASSERT_EQ(sharp.coverageScale, 65280);
    XClippingsContext cc(&sharp);
    cc.Reset({0, 0, 6, 6});
    InsertRect(cc, {0.5, 1.5, 3.5, 4});
    const MapPtr map = ConvertToAlpha(cc, 6, 6, false);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(At(*map, x, y), (x < 3 && y >= 1 && y < 4) ? 255 : 0) << x << "," << y;
}

TEST(XAntiAliasingSettings, LevelsAndScales) {
    struct Case {
        int level;
        XAntiAliasingSettings expected;
    };
    const Case cases[] = {{9, {8, 256, 17, 15}},
                          {6, {6, 1020, 8, 8}},
                          {3, {4, 4352, 5, 3}},
                          {-1, {0, 65280, 1, 1}},
                          {2, {2, 16320, 2, 2}}};
    for (const Case &c : cases) {
        XAntiAliasingSettings s{};
        SetAntiAliasingLevel(s, c.level);
        EXPECT_EQ(s.level, c.expected.level);
        EXPECT_EQ(s.coverageScale, c.expected.coverageScale);
        EXPECT_EQ(s.h, c.expected.h);
        EXPECT_EQ(s.v, c.expected.v);
    }
    const XAntiAliasingSettings *d = DefaultAntiAliasingSettings();
    EXPECT_EQ(d->h * d->v, 255);
    EXPECT_EQ(d->coverageScale, 256);
}
