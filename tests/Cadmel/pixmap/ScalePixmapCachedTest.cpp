#include "pixmap/ScalePixmapCached.h"

#include "PixmapTestSupport.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using pixmaptest::MakeMap;
using pixmaptest::MapPtr;
using pixmaptest::Samples;
using Bytes = std::vector<uint8_t>;

namespace {

// Destination pixels of one axis as the scaler places them, for the reference below.
struct Axis {
    int s;       // source size
    double pos;  // destination start
    double size; // destination size (positive)
};

double CubicKernel(double d) {
    return d < 1 ? (2 * d - 3) * d * d + 1 : 0;
}

// The 8.8 weights of destination pixel j (counted from floor(pos)) over every source pixel, written out
// directly from the filter definition: a dense row per destination, no incremental runs.
std::vector<int> ReferenceWeights(const Axis &axis, int j) {
    const double frac = axis.pos - std::floor(axis.pos);
    const double scale = axis.size;
    const int count = static_cast<int>(std::ceil(scale + frac));
    const bool shrinking = scale < axis.s;
    const double F = shrinking ? scale / axis.s : 1;
    const double G = shrinking ? 1 : axis.s / scale;
    const double centre = (j - frac + 0.5) * axis.s / scale - 0.5;
    std::vector<int> w(static_cast<size_t>(axis.s), 0);
    bool first = true;
    for (int i = 0; i < axis.s; ++i) {
        if (i < std::ceil(centre - 1 / F) || i > std::floor(centre + 1 / F))
            continue;
        const double v = CubicKernel(std::fabs((j - frac + 0.5 - (i + 0.5) * scale / axis.s) * G)) * F;
        int weight = static_cast<int>(std::trunc(v * 256 + 0.5));
        if (weight == 0 && first && v > 0)
            weight = 1;
        if (weight != 0)
            first = false;
        w[static_cast<size_t>(i)] = weight;
    }
    int sum = 0;
    for (int x : w)
        sum += x;
    const bool whole = (j == 0 && frac < 1e-4) || (j == count - 1 && count - frac - scale < 1e-4);
    if ((j != 0 && j != count - 1) || sum > 256 || (whole && sum != 256))
        *std::max_element(w.begin(), w.end()) += 256 - sum;
    return w;
}

// The result sample at destination (j, i), channel ch: horizontal sums first, then the vertical sum,
// rounded from 16.16.
int ReferenceSample(const XPixelMap &src, const Axis &ax, const Axis &ay, int i, int j, int ch) {
    const std::vector<int> wx = ReferenceWeights(ax, j);
    const std::vector<int> wy = ReferenceWeights(ay, i);
    int64_t total = 0;
    for (int r = 0; r < src.m_Height; ++r) {
        int64_t row = 0;
        for (int c = 0; c < src.m_Width; ++c)
            row += wx[static_cast<size_t>(c)] * src.PixelAt(c, r)[ch];
        total += wy[static_cast<size_t>(r)] * row;
    }
    return static_cast<int>(std::clamp<int64_t>((total + 32768) >> 16, 0, 255));
}

MapPtr Scale(const XPixelMap &src, double x, double y, double w, double h, const XIntRect *clip = nullptr,
             XScaleCache *cx = nullptr, XScaleCache *cy = nullptr) {
    return MapPtr(ScalePixmapCached(&src, clip, cx, cy, x, y, w, h));
}

// A map whose samples follow a fixed pseudo-random pattern, premultiplied.
MapPtr Pattern(XColorSpace *space, int w, int h) {
    MapPtr map(new XPixelMap(space, w, h, nullptr));
    uint32_t state = 12345;
    for (int p = 0; p < w * h; ++p) {
        uint8_t *px = map->m_Samples + p * map->m_Channels;
        state = state * 1103515245 + 12345;
        const int alpha = 128 + static_cast<int>((state >> 16) % 128);
        px[map->m_Channels - 1] = static_cast<uint8_t>(alpha);
        for (int c = 0; c + 1 < map->m_Channels; ++c) {
            state = state * 1103515245 + 12345;
            px[c] = static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(alpha + 1));
        }
    }
    return map;
}

} // namespace

TEST(ScalePixmapCached, MatchesTheFilterDefinition) {
    struct Case {
        int sw, sh;
        double x, y, w, h;
    };
    const Case cases[] = {
        {4, 4, 0, 0, 2, 2},        // 2:1
        {5, 3, 0, 0, 3, 2},        // odd sizes
        {7, 5, 3.25, 1.5, 4.5, 3}, // fractional position and size
        {3, 2, 0, 0, 7, 5},        // enlarged
        {9, 2, -2, 4, 2.5, 6},     // shrunk across, enlarged down
    };
    for (XColorSpace *space : {GetDeviceGray(), GetDeviceRGB(), GetDeviceCMYK()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h
                                            << " channels " << space->m_NComponents + 1);
            const MapPtr src = Pattern(space, c.sw, c.sh);
            const MapPtr out = Scale(*src, c.x, c.y, c.w, c.h);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->m_X, std::floor(c.x));
            EXPECT_EQ(out->m_Y, std::floor(c.y));
            EXPECT_EQ(out->m_Width, std::ceil(c.w + c.x - std::floor(c.x)));
            EXPECT_EQ(out->m_Height, std::ceil(c.h + c.y - std::floor(c.y)));
            EXPECT_EQ(out->m_ColorSpace, space);
            const Axis ax{c.sw, c.x, c.w};
            const Axis ay{c.sh, c.y, c.h};
            for (int i = 0; i < out->m_Height; ++i)
                for (int j = 0; j < out->m_Width; ++j)
                    for (int ch = 0; ch < out->m_Channels; ++ch)
                        ASSERT_EQ(out->PixelAt(out->m_X + j, out->m_Y + i)[ch],
                                  ReferenceSample(*src, ax, ay, i, j, ch))
                            << "pixel " << j << "," << i << " channel " << ch;
        }
    }
}

TEST(ScalePixmapCached, TwoToOneByHand) {
    // 4 -> 2: weights {128, 108, 20} from source 0 and {20, 128, 108} from source 1 (cubic at distances
    // 0.25 and 0.75 of a destination pixel, halved, edges brought to 256).
    const MapPtr src = MakeMap(nullptr, 4, 1, {0, 100, 200, 40});
    const MapPtr out = Scale(*src, 0, 0, 2, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(Samples(*out), (Bytes{static_cast<uint8_t>((108 * 100 + 20 * 200 + 128) >> 8),
                                    static_cast<uint8_t>((20 * 100 + 128 * 200 + 108 * 40 + 128) >> 8)}));
}

TEST(ScalePixmapCached, IdentityAtIntegerPositionCopies) {
    const MapPtr src = Pattern(GetDeviceRGB(), 5, 3);
    const MapPtr out = Scale(*src, 10, -4, 5, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBounds(), (XIntRect{10, -4, 15, -1}));
    EXPECT_EQ(Samples(*out), Samples(*src));
}

TEST(ScalePixmapCached, FractionalStartLeavesAPartlyTransparentEdge) {
    const MapPtr src = MakeMap(nullptr, 4, 4, Bytes(16, 255));
    const MapPtr whole = Scale(*src, 10, 0, 2, 2);
    const MapPtr half = Scale(*src, 10.5, 0, 2, 2);
    ASSERT_TRUE(whole && half);
    EXPECT_EQ(Samples(*whole), Bytes(4, 255));
    ASSERT_EQ(half->m_Width, 3);
    EXPECT_LT(half->m_Samples[0], 255);
    EXPECT_LT(half->m_Samples[2], 255);
    // An image ending on a pixel boundary has a whole last pixel, wherever it starts.
    const MapPtr aligned = Scale(*src, 10.5, 0, 1.5, 2);
    ASSERT_TRUE(aligned);
    ASSERT_EQ(aligned->m_Width, 2);
    EXPECT_LT(aligned->m_Samples[0], 255);
    EXPECT_EQ(aligned->m_Samples[1], 255);
}

TEST(ScalePixmapCached, SizesBelowOneBecomeOnePixel) {
    const MapPtr src = MakeMap(nullptr, 2, 1, {255, 0});
    const MapPtr up = Scale(*src, 0, 0, 0.3, 1);
    const MapPtr mirrored = Scale(*src, 1, 0, -0.3, 1);
    ASSERT_TRUE(up && mirrored);
    EXPECT_EQ(up->GetBounds(), (XIntRect{0, 0, 1, 1}));
    EXPECT_EQ(mirrored->GetBounds(), (XIntRect{0, 0, 1, 1}));
}

TEST(ScalePixmapCached, OnePixelSourceFillsTheResult) {
    const MapPtr src = MakeMap(GetDeviceRGB(), 1, 1, {10, 20, 30, 200});
    const MapPtr out = Scale(*src, 0, 0, 5, 3);
    ASSERT_TRUE(out);
    Bytes expected;
    for (int p = 0; p < 15; ++p)
        expected.insert(expected.end(), {10, 20, 30, 200});
    EXPECT_EQ(Samples(*out), expected);
}

TEST(ScalePixmapCached, NegativeSizesMirror) {
    struct Case {
        int sw, sh;
    };
    for (const Case c : {Case{3, 4}, Case{1, 4}, Case{4, 1}, Case{3, 5}}) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh);
        const MapPtr src = Pattern(GetDeviceGray(), c.sw, c.sh);
        const MapPtr plain = Scale(*src, 0, 0, c.sw, c.sh);
        const MapPtr flipX = Scale(*src, c.sw, 0, -c.sw, c.sh);
        const MapPtr flipY = Scale(*src, 0, c.sh, c.sw, -c.sh);
        ASSERT_TRUE(plain && flipX && flipY);
        EXPECT_EQ(flipX->GetBounds(), plain->GetBounds());
        EXPECT_EQ(flipY->GetBounds(), plain->GetBounds());
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x)
                for (int ch = 0; ch < 2; ++ch) {
                    EXPECT_EQ(flipX->PixelAt(c.sw - 1 - x, y)[ch], src->PixelAt(x, y)[ch]);
                    EXPECT_EQ(flipY->PixelAt(x, c.sh - 1 - y)[ch], src->PixelAt(x, y)[ch]);
                }
    }
    // Mirrored and shrunk: the mirror of the plain reduction.
    const MapPtr src = Pattern(GetDeviceGray(), 9, 7);
    const MapPtr plain = Scale(*src, 0, 0, 4, 3);
    const MapPtr both = Scale(*src, 4, 3, -4, -3);
    ASSERT_TRUE(plain && both);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(both->PixelAt(3 - x, 2 - y)[0], plain->PixelAt(x, y)[0]);
}

TEST(ScalePixmapCached, ClipCutsThePatch) {
    const MapPtr src = Pattern(GetDeviceRGB(), 8, 6);
    const MapPtr whole = Scale(*src, 2.5, 1.25, 5, 4);
    const XIntRect clip{4, 2, 6, 4};
    const MapPtr cut = Scale(*src, 2.5, 1.25, 5, 4, &clip);
    ASSERT_TRUE(whole && cut);
    EXPECT_EQ(cut->GetBounds(), clip);
    for (int y = clip.y1; y < clip.y2; ++y)
        for (int x = clip.x1; x < clip.x2; ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(cut->PixelAt(x, y)[ch], whole->PixelAt(x, y)[ch]);
    // Mirrored horizontally, the patch is counted from the far end.
    const MapPtr mirroredWhole = Scale(*src, 7.5, 1.25, -5, 4);
    const MapPtr mirroredCut = Scale(*src, 7.5, 1.25, -5, 4, &clip);
    ASSERT_TRUE(mirroredWhole && mirroredCut);
    EXPECT_EQ(mirroredCut->GetBounds(), clip);
    for (int y = clip.y1; y < clip.y2; ++y)
        for (int x = clip.x1; x < clip.x2; ++x)
            EXPECT_EQ(mirroredCut->PixelAt(x, y)[0], mirroredWhole->PixelAt(x, y)[0]);
    const XIntRect away{100, 100, 120, 120};
    EXPECT_FALSE(Scale(*src, 2.5, 1.25, 5, 4, &away));
    EXPECT_FALSE(Scale(*src, 7.5, 1.25, -5, 4, &away));
}

TEST(ScalePixmapCached, RefusesHostileSizes) {
    const MapPtr src = Pattern(GetDeviceGray(), 2, 2);
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double cases[][4] = {
        {0, 0, 16777217, 1}, {0, 0, 1, -16777217}, {nan, 0, 2, 2}, {0, 0, nan, 2},
        {0, inf, 2, 2},      {0, 0, 2, -inf},      {3e9, 0, 2, 2}, {0, -3e9, 2, 2},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(Scale(*src, c[0], c[1], c[2], c[3]))
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    // Within the size limit but beyond the pixel budget: a code, no allocation.
    pixmaptest::ExpectThrowsCode(kAllocationFailed, [&] { Scale(*src, 0, 0, 16777216, 16777216); });
    pixmaptest::ExpectThrowsCode(kAllocationFailed, [&] { Scale(*src, 0, 0, 16777216, 1); });
}

TEST(ScalePixmapCached, RowRingBeyondTheBudget) {
    // A tall source reduced to one row needs all its rows at once in the ring of sums.
    const MapPtr tall(new XPixelMap(GetDeviceGray(), 2, 70000, nullptr));
    tall->ClearWithValue(255);
    pixmaptest::ExpectThrowsCode(kScaleRowsAllocationFailed, [&] { Scale(*tall, 0, 0, 4096, 1); });
    // Past 2^31 - 1 sums the result is left as made, transparent.
    const MapPtr wide = Scale(*tall, 0, 0, 16384, 1);
    ASSERT_TRUE(wide);
    EXPECT_EQ(Samples(*wide), Bytes(16384 * 2, 0));
}

TEST(ScalePixmapCached, CachesKeepWeightsForTheSameGeometry) {
    const MapPtr src = Pattern(GetDeviceRGB(), 12, 9);
    XScaleCache cx;
    XScaleCache cy;
    const MapPtr first = Scale(*src, 1.25, 2.5, 5, 4, nullptr, &cx, &cy);
    ASSERT_TRUE(first && cx.m_Weights && cy.m_Weights);
    const XScaleWeights *tableX = cx.m_Weights.get();
    const XScaleWeights *tableY = cy.m_Weights.get();
    EXPECT_EQ(cx.m_SourceSize, 12);
    EXPECT_EQ(cy.m_Wrap, 1);
    const MapPtr again = Scale(*src, 1.25, 2.5, 5, 4, nullptr, &cx, &cy);
    ASSERT_TRUE(again);
    EXPECT_EQ(cx.m_Weights.get(), tableX);
    EXPECT_EQ(cy.m_Weights.get(), tableY);
    EXPECT_EQ(Samples(*again), Samples(*first));
    // Another fraction of x rebuilds the horizontal table only; the result matches an uncached call.
    const MapPtr moved = Scale(*src, 1.75, 2.5, 5, 4, nullptr, &cx, &cy);
    const MapPtr uncached = Scale(*src, 1.75, 2.5, 5, 4);
    ASSERT_TRUE(moved && uncached);
    EXPECT_EQ(cx.m_DstOffset, 0.75);
    EXPECT_EQ(cy.m_Weights.get(), tableY);
    EXPECT_EQ(Samples(*moved), Samples(*uncached));
}

TEST(ScalePixmapCached, ScaleToMatrixRewritesTheMatrix) {
    const MapPtr src = Pattern(GetDeviceGray(), 8, 8);
    XMatrix m(4, 0, 0, 2, 10.3, 20);
    const MapPtr out(XPixelMap::ScaleToMatrix(src.get(), m, 0, 0, 0, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBounds(), (XIntRect{10, 20, 15, 22}));
    EXPECT_EQ(m, XMatrix(5, 0, 0, 2, 10, 20));

    // Snapped first: 4.005 wide at 10.003 becomes 4 at 10.
    XMatrix fitted(4.005, 0, 0, 2, 10.003, 20);
    const MapPtr snapped(XPixelMap::ScaleToMatrix(src.get(), fitted, 0, 0, 1, nullptr));
    ASSERT_TRUE(snapped);
    EXPECT_EQ(fitted, XMatrix(4, 0, 0, 2, 10, 20));

    // A quarter turn scales with the axes exchanged and a transposed clip.
    XMatrix turned(0, 4, -2, 0, 30, 10);
    const XIntRect clip{0, 0, 100, 12};
    const MapPtr quarter(XPixelMap::ScaleToMatrix(src.get(), turned, 0, 0, 0, &clip));
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->m_Width, 2);                 // image x runs down from y 10, cut at 12
    EXPECT_EQ(quarter->m_Height, 2);                // image y runs left from x 30
    EXPECT_EQ(turned, XMatrix(0, 2, 2, 0, 28, 10)); // mirrored rows: image y now runs right
    XIntRect placement;
    XMatrix again(0, 4, -2, 0, 30, 10);
    ASSERT_TRUE(XPixelMap::GetScaledMatrixPlacement(again, 0, 0, 0, &clip, placement));
    EXPECT_EQ(placement, quarter->GetBounds());
    EXPECT_EQ(again, turned);

    // Other matrices get the size asked for, at the origin, and keep their matrix.
    XMatrix skew(3, 1, 1, 3, 5, 5);
    const MapPtr general(XPixelMap::ScaleToMatrix(src.get(), skew, 3, 2, 0, nullptr));
    ASSERT_TRUE(general);
    EXPECT_EQ(general->GetBounds(), (XIntRect{0, 0, 3, 2}));
    EXPECT_EQ(skew, XMatrix(3, 1, 1, 3, 5, 5));
    EXPECT_FALSE(XPixelMap::ScaleToMatrix(src.get(), skew, 0, 2, 0, nullptr));
}

TEST(ScalePixmapCached, PlacementWithoutScaling) {
    XIntRect placement;
    ASSERT_TRUE(XPixelMap::GetScaledPlacement(nullptr, 2.5, -1.5, 3, 2, placement));
    EXPECT_EQ(placement, (XIntRect{2, -2, 6, 1}));
    const XIntRect clip{3, 0, 4, 9};
    ASSERT_TRUE(XPixelMap::GetScaledPlacement(&clip, 2.5, -1.5, 3, 2, placement));
    EXPECT_EQ(placement, (XIntRect{3, 0, 4, 1}));
    const MapPtr src = Pattern(GetDeviceGray(), 4, 4);
    const MapPtr out(XPixelMap::ScaleWithClip(src.get(), &clip, 2.5, -1.5, 3, 2));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBounds(), placement);
    EXPECT_FALSE(XPixelMap::GetScaledPlacement(nullptr, 0, 0, 2e7, 1, placement));
}
