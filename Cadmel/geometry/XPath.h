// Vector path: commands and coordinates in one flat array of 8-byte items. Degenerate segments are
// dropped as they are added, and arcs are added as chains of one-degree chords.
#pragma once

#include "geometry/XMatrix.h"
#include "geometry/XPoint.h"
#include "geometry/XRect.h"

#include <cstdint>
#include <memory>

struct XStrokeState;

// One item of a path: a command code or a coordinate.
union XPathItem {
    int32_t command;
    double coord;
};
static_assert(sizeof(XPathItem) == 8);

class XPath {
public:
    // Command codes; each is followed by 2, 2, 6 and 0 coordinates.
    static constexpr int32_t kMoveTo = 0;
    static constexpr int32_t kLineTo = 1;
    static constexpr int32_t kCurveTo = 2;
    static constexpr int32_t kClosePath = 3;
    // Coordinates that follow the command code `command`; 0 for a code that is no command.
    static constexpr int32_t CoordinateCount(int32_t command) {
        return command == kCurveTo ? 6 : command == kMoveTo || command == kLineTo ? 2 : 0;
    }
    // Whether `command` is one of the four command codes.
    static constexpr bool IsCommand(int32_t command) { return command >= kMoveTo && command <= kClosePath; }

    XPath() = default;
    XPath(const XPath &) = delete;
    XPath &operator=(const XPath &) = delete;

    // Makes room for `n` items in all; throws kAllocationFailed when they cannot be allocated.
    void Reserve(int64_t n);

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Curve whose first control point is the current point.
    void CurveToV(double x2, double y2, double x3, double y3);
    // Curve whose second control point is its end point.
    void CurveToY(double x1, double y1, double x3, double y3);
    void ClosePath();
    // Adds the closed subpath (x1, y1), (x2, y1), (x2, y2), (x1, y2).
    void AddRect(const XRect &r);

    static std::unique_ptr<XPath> Clone(const XPath &path);
    // Maps every point in place.
    void Transform(const XMatrix &m);

    // End point of the last segment; after a close path the start of the closed subpath; (0, 0) when empty.
    XPoint GetCurrentPoint() const { return m_CurrentPoint; }
    // Bounds of the mapped points (control points included), widened by the full stroke width when
    // `stroke` is given.
    XRect GetBounds(const XStrokeState *stroke, const XMatrix &m) const;

    // Adds the unit-circle points m (cos t, sin t) for t from `start` to `end` (modulo 2 pi) in one-degree
    // steps, going up or down; neither end point is added.
    void ArcSegment(const XMatrix &m, bool increasing, double start, double end);
    // Adds an elliptical arc from the current point to (x, y); `direction` true draws it with increasing
    // angles (clockwise when y points down).
    void ArcTo(bool large, bool direction, double rx, double ry, double rotation, double x, double y);

    const XPathItem *GetItems() const { return m_Items.get(); }
    int32_t GetLength() const { return m_Length; }
    int32_t GetCapacity() const { return m_Capacity; }
    // Index of the most recent command, -1 for an empty path.
    int32_t GetLastCommand() const { return m_LastCommand; }
    bool IsEmpty() const { return m_Length == 0; }
    // Whether every coordinate of the items is finite.
    bool IsFinite() const;

private:
    int32_t LastCommandCode() const { return m_Items[m_LastCommand].command; }
    void Append(int32_t command, int32_t coordCount, const double *coords);

    std::unique_ptr<XPathItem[]> m_Items;
    int32_t m_LastCommand = -1;
    int32_t m_Capacity = 0;
    int32_t m_Length = 0;
    // Kept as segments are added so that relative commands need no walk of the path.
    XPoint m_CurrentPoint{0, 0};
    XPoint m_SubpathStart{0, 0};
};
