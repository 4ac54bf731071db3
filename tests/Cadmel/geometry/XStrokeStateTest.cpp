#include "geometry/XStrokeState.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(XStrokeState, StartsZeroFilledAndSolid) {
    const XStrokeState state;
    EXPECT_EQ(state.m_StartCap, 0);
    EXPECT_EQ(state.m_EndCap, 0);
    EXPECT_EQ(state.m_DashCap, 0);
    EXPECT_EQ(state.m_LineJoin, 0);
    EXPECT_EQ(state.m_LineWidth, 0);
    EXPECT_EQ(state.m_MiterLimit, 0);
    EXPECT_EQ(state.m_DashPhase, 0);
    EXPECT_EQ(state.m_DashArray, nullptr);
    EXPECT_EQ(state.m_DashCount, 0);
}

TEST(XStrokeState, SetDashesCopiesThePatternAndKeepsTheCountInStep) {
    XStrokeState state;
    std::vector<double> dashes{3, 1, 0.5};
    state.SetDashes(dashes);
    dashes[0] = 99;
    ASSERT_EQ(state.m_DashCount, 3);
    EXPECT_EQ(state.m_DashArray[0], 3);
    EXPECT_EQ(state.m_DashArray[1], 1);
    EXPECT_EQ(state.m_DashArray[2], 0.5);

    const double shorter[] = {2};
    state.SetDashes(shorter);
    ASSERT_EQ(state.m_DashCount, 1);
    EXPECT_EQ(state.m_DashArray[0], 2);
}

TEST(XStrokeState, AnEmptyPatternMakesTheStrokeSolid) {
    XStrokeState state;
    const double dashes[] = {1, 2};
    state.SetDashes(dashes);
    state.m_DashPhase = 5;
    state.SetDashes({});
    EXPECT_EQ(state.m_DashCount, 0);
    EXPECT_EQ(state.m_DashArray, nullptr);
}

TEST(XStrokeState, MovingHandsOverTheDashArray) {
    XStrokeState state;
    const double dashes[] = {4, 2};
    state.SetDashes(dashes);
    const double *array = state.m_DashArray.get();
    const XStrokeState moved = std::move(state);
    EXPECT_EQ(moved.m_DashArray.get(), array);
    EXPECT_EQ(moved.m_DashCount, 2);
}
