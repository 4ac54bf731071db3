#include "shade/BuildShadeColorTable.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "shade/XShade.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TableCase {
    const char *name;
    XColorSpace *(*space)();
    // Each stop: offset, the space's components, alpha.
    std::vector<double> stops;
    // Table index and the components and alpha expected there.
    std::vector<std::pair<int, std::vector<double>>> entries;
};

void PrintTo(const TableCase &c, std::ostream *os) {
    *os << c.name;
}

// Entry 51 is t = 0.2, entry 102 t = 0.4, entry 153 t = 0.6 and entry 204 t = 0.8.
const TableCase kTableCases[] = {
    {"TwoStopsBlendComponentsAndAlpha",
     GetDeviceRGB,
     {0, 1, 0, 0, 1, /**/ 1, 0, 0, 1, 0.5},
     {{0, {1, 0, 0, 1}}, {51, {0.8, 0, 0.2, 0.9}}, {255, {0, 0, 1, 0.5}}}},
    {"SingleStopIsFlat",
     GetDeviceRGB,
     {0.3, 0, 1, 0, 0.75},
     {{0, {0, 1, 0, 0.75}}, {128, {0, 1, 0, 0.75}}, {255, {0, 1, 0, 0.75}}}},
    {"UnsortedOffsetsAreTakenInOffsetOrder",
     GetDeviceRGB,
     {1, 0, 0, 1, 1, /**/ 0, 1, 0, 0, 1, /**/ 0.6, 0, 1, 0, 1},
     {{0, {1, 0, 0, 1}}, {51, {2.0 / 3, 1.0 / 3, 0, 1}}, {153, {0, 1, 0, 1}}, {255, {0, 0, 1, 1}}}},
    {"OffsetsOutsideTheRangeBlendAtTheEnds",
     GetDeviceRGB,
     {-1, 1, 0, 0, 1, /**/ 2, 0, 0, 1, 1},
     {{0, {2.0 / 3, 0, 1.0 / 3, 1}}, {255, {1.0 / 3, 0, 2.0 / 3, 1}}}},
    {"EndColoursContinueBeyondInnerOffsets",
     GetDeviceRGB,
     {0.2, 1, 0, 0, 1, /**/ 0.8, 0, 0, 1, 1},
     {{0, {1, 0, 0, 1}},
      {51, {1, 0, 0, 1}},
      {102, {2.0 / 3, 0, 1.0 / 3, 1}},
      {204, {0, 0, 1, 1}},
      {255, {0, 0, 1, 1}}}},
    {"ThreeStopsBlendPiecewise",
     GetDeviceRGB,
     {0, 1, 1, 1, 1, /**/ 0.5, 0, 0, 0, 0.5, /**/ 1, 1, 1, 0, 1},
     {{51, {0.6, 0.6, 0.6, 0.8}}, {204, {0.6, 0.6, 0, 0.8}}}},
    {"AlphaBlendsWithoutPremultiplying",
     GetDeviceRGB,
     {0, 1, 0, 0, 0, /**/ 1, 0, 1, 0, 1},
     {{0, {1, 0, 0, 0}}, {51, {0.8, 0.2, 0, 0.2}}, {255, {0, 1, 0, 1}}}},
    {"SharedOffsetMakesAHardEdgeWithTheLaterStop",
     GetDeviceRGB,
     {1, 0, 0, 1, 1, /**/ 0.2, 1, 0, 0, 1, /**/ 0.2, 0, 0, 1, 1, /**/ 0, 1, 0, 0, 1},
     {{50, {1, 0, 0, 1}}, {51, {0, 0, 1, 1}}, {255, {0, 0, 1, 1}}}},
    {"ValuesAreHeldToTheUnitRange",
     GetDeviceRGB,
     {0, 2, -1, 0.5, 1.5, /**/ 1, kNaN, 0.25, 3, -2},
     {{0, {1, 0, 0.5, 1}}, {255, {0, 0.25, 1, 0}}}},
    {"StopsWithoutAFiniteOffsetAreLeftOut",
     GetDeviceRGB,
     {kNaN,   0, 1, 0, 1, /**/ 0, 1, 0, 0, 1, /**/ std::numeric_limits<double>::infinity(), 0, 1, 0, 1,
      /**/ 1, 0, 0, 1, 1},
     {{0, {1, 0, 0, 1}}, {51, {0.8, 0, 0.2, 1}}, {255, {0, 0, 1, 1}}}},
    {"StopsFollowTheComponentsOfTheSpace",
     GetDeviceCMYK,
     {0, 1, 0, 0, 0, 1, /**/ 1, 0, 0, 0, 1, 0},
     {{0, {1, 0, 0, 0, 1}}, {51, {0.8, 0, 0, 0.2, 0.8}}, {255, {0, 0, 0, 1, 0}}}},
    {"GrayStops", GetDeviceGray, {0, 0, 1, /**/ 1, 1, 1}, {{0, {0, 1}}, {102, {0.4, 1}}, {255, {1, 1}}}},
};

class ShadeColorTable : public testing::TestWithParam<TableCase> {};

TEST_P(ShadeColorTable, EntriesFollowTheStops) {
    const TableCase &c = GetParam();
    XShade shade;
    shade.m_ColorSpace = c.space();
    shade.m_ColorSpace->Retain();
    const size_t stride = size_t(shade.ComponentCount()) + 2;
    ASSERT_EQ(c.stops.size() % stride, 0u);
    BuildShadeColorTable(shade, c.stops.data(), int32_t(c.stops.size() / stride));
    EXPECT_EQ(shade.m_UseFunction, 1);
    for (const auto &[index, expected] : c.entries) {
        ASSERT_EQ(expected.size(), stride - 1);
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(shade.m_Function[index][k], expected[k], 1e-12)
                << "entry " << index << " value " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShadeColorTable, testing::ValuesIn(kTableCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ShadeColorTableEdges, EveryEntryOfATwoStopRampLiesOnTheLine) {
    XShade shade;
    shade.m_ColorSpace = GetDeviceGray();
    shade.m_ColorSpace->Retain();
    const double stops[] = {0, 0, 0, 1, 1, 1};
    BuildShadeColorTable(shade, stops, 2);
    for (int i = 0; i < XShade::kTableSize; ++i) {
        EXPECT_NEAR(shade.m_Function[i][0], i / 255.0, 1e-12) << i;
        EXPECT_NEAR(shade.m_Function[i][1], i / 255.0, 1e-12) << i;
    }
}

TEST(ShadeColorTableEdges, NoStopsGiveATransparentTable) {
    XShade shade;
    shade.m_ColorSpace = GetDeviceRGB();
    shade.m_ColorSpace->Retain();
    for (auto &entry : shade.m_Function)
        std::fill(std::begin(entry), std::end(entry), 0.5);
    BuildShadeColorTable(shade, nullptr, 3);
    EXPECT_EQ(shade.m_UseFunction, 1);
    for (int i = 0; i < XShade::kTableSize; ++i) {
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(shade.m_Function[i][k], 0.0) << i;
    }
}

} // namespace
