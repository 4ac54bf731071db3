// Anti-aliased scan converter: an edge list in sub-sample units, clipped to a box, converted row by row
// into coverage painted onto a pixel map.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"
#include "geometry/XPoint.h"
#include "raster/XAntiAliasingSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class XPixelMap;

// Thrown by InsertEdge for a coordinate that is not a number.
inline constexpr int kScanConvertNotANumber = -125;
// Thrown with "Memory allocation failed" when the coverage rows cannot be allocated.
inline constexpr int kScanConvertRowsFailed = 121;
// Most edges one list may hold; more throw kAllocationFailed.
inline constexpr int64_t kScanConvertMaxEdges = int64_t{1} << 22;
// Coordinates are clamped to this many pixels from the origin.
inline constexpr int32_t kScanConvertCoordinateLimit = 1 << 20;

// One edge: the sub-sample column x on each of the sub-rows top to top + height - 1, stepped with an
// error term.
struct XEdge {
    int32_t x;
    int32_t top;
    int32_t error;
    int32_t height;
    int32_t errorStep;
    int32_t errorReset;
    int32_t xStep;
    int32_t xDirection;
    int32_t winding;
};

class XClippingsContext {
public:
    explicit XClippingsContext(const XAntiAliasingSettings *settings = DefaultAntiAliasingSettings());

    // Starts a new edge list clipped to `clip` (pixels); the infinite rectangle clips only at the
    // coordinate limit.
    void Reset(const XIntRect &clip);
    // Adds the segment (x0, y0)-(x1, y1) in device pixels. Throws kScanConvertNotANumber for NaN.
    void InsertEdge(double x0, double y0, double x1, double y1);
    // Adds the segment mapped by `m`.
    void InsertLine(const XMatrix &m, double x0, double y0, double x1, double y1);
    // Adds the cubic curve mapped by `m`, halved until its control legs are shorter than `flatness` or
    // past depth 7 (at most 256 lines). Callers start at depth 0.
    void InsertBezier(const XMatrix &m, int depth, double flatness, const XPoint &p0, const XPoint &p1,
                      const XPoint &p2, const XPoint &p3);
    void SortEdges();

    // Pixels touched by the edges; empty when there are none.
    XIntRect GetBounds() const;
    // Whether the edges are exactly two vertical ones of equal extent: an axis-aligned rectangle.
    bool IsRectangle() const;
    int32_t GetEdgeCount() const { return static_cast<int32_t>(m_Edges.size()); }
    const XEdge &GetEdge(int32_t i) const { return m_Edges[static_cast<size_t>(i)]; }

    // Paints the area inside the sorted edges over the pixels of `clip` in `destination`: `colour` (the
    // destination's colour samples and an alpha) through the coverage, or, with null, the coverage as
    // alpha onto a one-channel destination.
    void ScanConvert(bool evenOdd, const XIntRect &clip, XPixelMap &destination, const uint8_t *colour);
    // The same with one sample per pixel and no anti-aliasing: for contexts made with the settings of
    // level 0.
    void ScanConvertSharp(bool evenOdd, const XIntRect &clip, XPixelMap &destination, const uint8_t *colour);

private:
    void AddSegment(int32_t xa, int32_t ya, int32_t xb, int32_t yb);
    void ScanConvertAntiAliasing(bool evenOdd, const XIntRect &clip, XPixelMap &destination,
                                 const uint8_t *colour);
    // Starts a walk over the sorted edges: nothing active, the first edge not yet activated.
    void BeginWalk();
    // Activates the edges starting at sub-row y, sorts the active list by x and returns the number of
    // sub-rows over which the active edges keep their columns or step once (INT32_MAX when no edge is
    // left).
    int64_t Activate(int32_t y);
    void Advance(int64_t rows);
    bool WalkDone() const { return m_Active.empty() && m_NextEdge >= m_Edges.size(); }
    // Calls `span` (xa, xb) for every span of the active edges under the fill rule.
    template <typename Span> void ForEachSpan(bool evenOdd, Span &&span) const;

    // Clip box and bounds of the inserted edges, in sub-sample units.
    XIntRect m_ClipBox;
    XIntRect m_EdgeBounds;
    std::vector<XEdge *> m_Active;
    std::vector<XEdge> m_Edges;
    const XAntiAliasingSettings *m_Settings;
    size_t m_NextEdge = 0;
    std::vector<int32_t> m_Delta;
    std::vector<uint8_t> m_Coverage;
};
