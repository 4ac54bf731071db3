// Stroke parameters handed to every stroking operation: caps, join, width, miter limit and dashes.
#pragma once

#include <memory>
#include <span>

struct XStrokeState {
    // Cap codes of m_StartCap, m_EndCap and m_DashCap.
    static constexpr int kCapFlat = 0;
    static constexpr int kCapRound = 1;
    static constexpr int kCapSquare = 2;
    static constexpr int kCapTriangle = 3;
    // Join codes of m_LineJoin.
    static constexpr int kJoinMiterOrBevel = 0;
    static constexpr int kJoinRound = 1;
    static constexpr int kJoinBevel = 2;
    static constexpr int kJoinMiterClipped = 3;

    int m_StartCap = 0;
    int m_EndCap = 0;
    int m_DashCap = 0;
    int m_LineJoin = 0;
    // Full line width in user units.
    double m_LineWidth = 0;
    // Largest ratio of the miter tip's distance from the join point to the half line width.
    double m_MiterLimit = 0;
    // Dash offset, already scaled by the line width.
    double m_DashPhase = 0;
    // Dash and gap lengths, alternating and starting with a dash; null and 0 for a solid stroke.
    std::unique_ptr<double[]> m_DashArray;
    int m_DashCount = 0;

    // Replaces the dash pattern with a copy of `dashes`; an empty pattern makes the stroke solid.
    void SetDashes(std::span<const double> dashes);
};
