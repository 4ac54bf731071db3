// A coloured tiling pattern: a cell that a drawing function paints in pattern space, repeated by two
// steps; the pattern matrix maps pattern space to the default user space of the context that fills.
#pragma once

#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <functional>

class XCGContext;

class XCGPattern {
public:
    XCGPattern(const XRect &bounds, const XMatrix &matrix, double xStep, double yStep,
               std::function<void(XCGContext &)> draw)
        : m_Bounds(bounds), m_Matrix(matrix), m_XStep(xStep), m_YStep(yStep), m_Draw(std::move(draw)) {}

    const XRect &Bounds() const { return m_Bounds; }
    const XMatrix &Matrix() const { return m_Matrix; }
    double XStep() const { return m_XStep; }
    double YStep() const { return m_YStep; }
    // Paints one cell into `context`, whose default user space is pattern space.
    void DrawCell(XCGContext &context) const { m_Draw(context); }

private:
    XRect m_Bounds;
    XMatrix m_Matrix;
    double m_XStep;
    double m_YStep;
    std::function<void(XCGContext &)> m_Draw;
};
