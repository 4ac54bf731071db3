#include "raster/XSpanCompositors.h"

#include <gtest/gtest.h>

#include <vector>

using Row = std::vector<uint8_t>;

TEST(XSpanCompositors, SolidAlpha) {
    Row row = {0, 100, 255};
    PaintSolidAlpha(row.data(), 3, 255);
    EXPECT_EQ(row, Row(3, 255));
    row = {0, 100, 255};
    PaintSolidAlpha(row.data(), 3, 0);
    EXPECT_EQ(row, (Row{0, 100, 255}));
    row = {0, 100, 255};
    PaintSolidAlpha(row.data(), 3, 128);
    // 128 + d x s256(127) >> 8 = 128 + d x 127 >> 8
    EXPECT_EQ(row, (Row{128, 177, 254}));
}

TEST(XSpanCompositors, SolidColor) {
    Row row = {0, 0, 0, 0, 10, 20, 30, 255};
    const uint8_t colour[4] = {200, 100, 50, 128};
    PaintSolidColor(row.data(), 4, 2, colour);
    // k = s256(128) = 129: sample (129 (v - d) + 256 d) >> 8
    EXPECT_EQ(row, (Row{100, 50, 25, 128, 105, 60, 40, 255}));
}

TEST(XSpanCompositors, SpanWithColorCoverageExtremes) {
    const uint8_t colour[2] = {40, 255};
    Row row = {90, 200, 90, 200, 90, 200};
    const uint8_t coverage[3] = {0, 255, 64};
    PaintSpanWithColor(row.data(), coverage, 3, colour, 2);
    // coverage 0 unchanged; 255 with opaque colour sets it exactly; 64: k = 256 x 64 >> 8 = 64
    EXPECT_EQ(row, (Row{90, 200, 40, 255, 77, 213}));

    // The generic path (three channels) gives the same arithmetic.
    const uint8_t colour3[3] = {40, 40, 255};
    Row row3 = {90, 90, 200};
    const uint8_t quarter[1] = {64};
    PaintSpanWithColor(row3.data(), quarter, 1, colour3, 3);
    EXPECT_EQ(row3, (Row{77, 77, 213}));
}

TEST(XSpanCompositors, SpanOpaqueCopiesAndTransparentKeeps) {
    for (const int n : {1, 2, 3, 4}) {
        Row src(static_cast<size_t>(n), 0), dst(static_cast<size_t>(n), 77);
        for (int c = 0; c < n; ++c)
            src[static_cast<size_t>(c)] = static_cast<uint8_t>(10 * c + 5);
        src.back() = 255;
        Row d = dst;
        PaintSpan(d.data(), src.data(), n, 1, 255);
        EXPECT_EQ(d, src) << n;
        Row clear(static_cast<size_t>(n), 0);
        d = dst;
        PaintSpan(d.data(), clear.data(), n, 1, 255);
        EXPECT_EQ(d, dst) << n;
        d = dst;
        PaintSpan(d.data(), src.data(), n, 1, 0);
        EXPECT_EQ(d, dst) << n;
    }
}

TEST(XSpanCompositors, SpanAtAlphaEqualsMaskOfSameValue) {
    const Row src = {100, 50, 25, 200, 255, 255, 255, 255, 0, 0, 0, 0};
    const Row dst = {10, 20, 30, 40, 0, 0, 0, 0, 255, 128, 64, 255};
    for (const int a : {1, 64, 128, 254}) {
        Row viaAlpha = dst, viaMask = dst;
        PaintSpan(viaAlpha.data(), src.data(), 4, 3, a);
        const Row mask(3, static_cast<uint8_t>(a));
        PaintSpanWithMask(viaMask.data(), src.data(), mask.data(), 4, 3);
        EXPECT_EQ(viaAlpha, viaMask) << a;
    }
    Row d = {10, 20, 30, 40};
    const Row s = {100, 50, 25, 200};
    const uint8_t half[1] = {128};
    PaintSpanWithMask(d.data(), s.data(), half, 4, 1);
    // m = 129, t = s256(255 - (129 x 200 >> 8)) = s256(155) = 156: (129 s >> 8) + (156 d >> 8)
    EXPECT_EQ(d, (Row{56, 37, 30, 124}));
}
