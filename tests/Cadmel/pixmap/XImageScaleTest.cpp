#include "pixmap/XImageScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Entry {
    int min;
    std::vector<int> weights;
    bool operator==(const Entry &) const = default;
};

std::vector<Entry> Entries(const XScaleWeights &table) {
    std::vector<Entry> out;
    for (int e = 0; e < table.m_EntryCount; ++e) {
        const int32_t *entry = table.Entry(e);
        out.push_back({entry[0], std::vector<int>(entry + 2, entry + 2 + entry[1])});
    }
    return out;
}

std::ostream &operator<<(std::ostream &os, const Entry &e) {
    os << "{" << e.min << ":";
    for (int w : e.weights)
        os << " " << w;
    return os << "}";
}

} // namespace

TEST(XImageScale, KernelsFollowTheirFormulas) {
    struct Case {
        const XScaleFilter *filter;
        int width;
        double d, k;
    };
    const double pi = 3.141592653589793;
    const Case cases[] = {
        {&kScaleFilterBox, 1, 0.49, 1},
        {&kScaleFilterBox, 1, 0.5, 0},
        {&kScaleFilterTriangle, 1, 0.25, 0.75},
        {&kScaleFilterCubic, 1, 0.25, 0.84375},
        {&kScaleFilterCubic, 1, 1, 0},
        {&kScaleFilterLanczos2, 2, 0, 1},
        {&kScaleFilterLanczos2, 2, 0.5, std::sin(pi / 2) * std::sin(pi / 4) / (pi / 2 * pi / 4)},
        {&kScaleFilterLanczos3, 3, 2.5,
         std::sin(2.5 * pi) * std::sin(2.5 * pi / 3) / (2.5 * pi * 2.5 * pi / 3)},
        {&kScaleFilterLanczos3, 3, 3, 0},
        {&kScaleFilterMitchell, 2, 0.5, ((21 * 0.5 - 36) * 0.25 + 16) / 18},
        {&kScaleFilterMitchell, 2, 1.5, (((-7 * 1.5 + 36) * 1.5 - 60) * 1.5 + 32) / 18},
        {&kScaleFilterMitchell, 2, 2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.filter->width, c.width);
        EXPECT_DOUBLE_EQ(c.filter->kernel(c.d), c.k) << c.d;
    }
}

TEST(XImageScale, WeightTables) {
    struct Case {
        const char *name;
        const XScaleFilter *filter;
        int source, wrap, count, patchStart, patchEnd;
        double frac, scale;
        int maxLength;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        // Box reduction 4 -> 2: each destination averages two sources.
        {"box 2:1", &kScaleFilterBox, 4, 0, 2, 0, 2, 0, 2, 4, {{0, {128, 128}}, {2, {128, 128}}}},
        // Cubic 2:1 at distances 0.25 and 0.75 of a destination pixel; the edges are brought to 256.
        {"cubic 2:1", &kScaleFilterCubic, 4, 0, 2, 0, 2, 0, 2, 4, {{0, {128, 108, 20}}, {1, {20, 128, 108}}}},
        // Identity: one weight of 256 per pixel.
        {"identity", &kScaleFilterCubic, 3, 0, 3, 0, 3, 0, 3, 2, {{0, {256}}, {1, {256}}, {2, {256}}}},
        // A patch keeps the weights of its destinations in the whole image.
        {"patch", &kScaleFilterBox, 4, 0, 2, 1, 2, 0, 2, 4, {{2, {128, 128}}}},
        // An image starting half way into its first pixel leaves that pixel's sum below 256.
        {"half pixel",
         &kScaleFilterTriangle,
         2,
         0,
         3,
         0,
         3,
         0.5,
         2,
         2,
         {{0, {128}}, {0, {128, 128}}, {1, {128}}}},
        // Rows for the ring: the weight of source r at position r mod 4; the last run, 3 to 4, is widened to
        // 4 rows ending at the last source row.
        {"ring",
         &kScaleFilterCubic,
         5,
         1,
         3,
         0,
         3,
         0,
         2.5,
         4,
         {{0, {128, 108, 20, 0}}, {1, {20, 20, 108, 108}}, {1, {108, 0, 0, 20}}}},
    };
    for (const Case &c : cases) {
        XScaleCache cache;
        const XScaleWeights &table = MakeWeights(c.source, *c.filter, c.wrap, c.count, c.patchStart,
                                                 c.patchEnd, c.frac, c.scale, 1, 0, cache);
        EXPECT_EQ(table.m_MaxLength, c.maxLength) << c.name;
        EXPECT_EQ(table.m_Count, c.patchEnd - c.patchStart) << c.name;
        EXPECT_EQ(Entries(table), c.entries) << c.name;
    }
}

TEST(XImageScale, CacheAnswersOnlyTheSameParameters) {
    XScaleCache cache;
    const XScaleWeights *first = &MakeWeights(9, kScaleFilterCubic, 0, 4, 0, 4, 0.25, 3.5, 4, 0, cache);
    EXPECT_EQ(&MakeWeights(9, kScaleFilterCubic, 0, 4, 0, 4, 0.25, 3.5, 4, 0, cache), first);
    EXPECT_EQ(cache.m_Weights.get(), first);
    const XScaleWeights &flipped = MakeWeights(9, kScaleFilterCubic, 0, 4, 0, 4, 0.25, 3.5, 4, 1, cache);
    EXPECT_EQ(flipped.m_Flip, 1);
    EXPECT_EQ(cache.m_Flip, 1);
    const XScaleWeights &other = MakeWeights(9, kScaleFilterBox, 0, 4, 0, 4, 0.25, 3.5, 4, 1, cache);
    EXPECT_EQ(cache.m_Filter, &kScaleFilterBox);
    EXPECT_EQ(other.m_NChannels, 4);
}

TEST(XImageScaleDeath, EntriesAreMadeInOrder) {
    XScaleCache cache;
    MakeWeights(4, kScaleFilterBox, 0, 2, 0, 2, 0, 2, 1, 0, cache);
    XScaleWeights &table = *cache.m_Weights;
    table.m_Count = 0;
    EXPECT_DEATH(InitWeights(table, 0), "m_Count == e - 1");
}
