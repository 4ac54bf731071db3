/*
 * Scan-converts paths into a pixel map. Lines and Béziers are taken into sub-sample coordinates (h
 * x v per pixel) and clipped to the box set by Reset. They are then stored as edges stepped with
 * integer error terms. SortEdges has to run before a walk, because Activate takes edges in order
 * of their top. A walk steps through sub-rows, keeping an x-sorted list of active edges and
 * jumping over runs in which every edge is vertical. ScanConvert either builds coverage in a delta
 * row and paints anti-aliased pixel rows, or paints whole pixels when the level is 0.
 */
#include "raster/XClippingsContext.h"

#include "XException.h"
#include "XThrowError.h"
#include "pixmap/XPixelMap.h"
#include "raster/XSpanCompositors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// An inverted box, so that the first segment's min and max replace it and a context with no edges
// has empty bounds.
constexpr int32_t kNoEdgeBound = 1 << 20;
constexpr XIntRect kNoEdges{kNoEdgeBound, kNoEdgeBound, -kNoEdgeBound, -kNoEdgeBound};
// Run length meaning no edge starts or ends ahead: Activate returns it only when no edges remain,
// and both walks stop on it.
constexpr int64_t kEndless = std::numeric_limits<int32_t>::max();

int32_t FloorDiv(int32_t a, int32_t b) {
    const int32_t q = a / b;
    // Rounds towards minus infinity: -1 / 4 gives -1 rather than 0, so negative sub-sample
    // coordinates fall in the right pixel.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// floor (value x scale) clamped to scale x 2^20.
int32_t ToSubSample(double value, int32_t scale) {
    if (std::isnan(value))
        XThrow(kScanConvertNotANumber);
    // Clamping keeps far-off points within the range the clip box uses, so the int32 conversion
    // cannot overflow.
    const double limit = static_cast<double>(scale) * kScanConvertCoordinateLimit;
    return static_cast<int32_t>(std::clamp(std::floor(value * scale), -limit, limit));
}

// The coordinate of a segment's crossing with a boundary: the inside end's plus the share of the segment
// up to the boundary, in single precision.
int32_t Crossing(int32_t boundary, int32_t inside, int32_t outside, int32_t insideOther,
                 int32_t outsideOther) {
    // E.g. boundary 10 on a segment from (0, 0) to (40, 20), with y as the clipped axis: the share
    // is 10 x 40 / 20 = 20, so the crossing is at x 20.
    const float share = static_cast<float>(boundary - inside) *
                        static_cast<float>(outsideOther - insideOther) / static_cast<float>(outside - inside);
    return insideOther + static_cast<int32_t>(share);
}

// Shell sort with the gaps 1, 4, 13, 40, ...: the lists are nearly sorted between calls.
template <typename T, typename Key> void ShellSort(T *items, size_t count, Key key) {
    size_t gap = 1;
    // Gaps are 3g + 1, starting near count / 9; lists shorter than 14 get a plain insertion sort
    // with gap 1.
    if (count >= 14) {
        while (gap < count / 9)
            gap = 3 * gap + 1;
    }
    for (;; gap /= 3) {
        for (size_t i = gap; i < count; ++i) {
            T item = items[i];
            const auto k = key(item);
            size_t j = i;
            for (; j >= gap && key(items[j - gap]) > k; j -= gap)
                items[j] = items[j - gap];
            items[j] = item;
        }
        if (gap == 1)
            break;
    }
}

} // namespace

XClippingsContext::XClippingsContext(const XAntiAliasingSettings *settings)
    : m_ClipBox(kNoEdges), m_EdgeBounds(kNoEdges), m_Settings(settings) {
    m_Edges.reserve(512);
    m_Active.reserve(64);
}

void XClippingsContext::Reset(const XIntRect &clip) {
    const int64_t h = m_Settings->h, v = m_Settings->v;
    // The clip in sub-samples is the pixel coordinates times h or v, clamped to the coordinate
    // limit; an infinite clip takes the whole limit.
    const int64_t limitX = h * kScanConvertCoordinateLimit, limitY = v * kScanConvertCoordinateLimit;
    auto scaled = [](int64_t value, int64_t scale, int64_t limit) {
        return static_cast<int32_t>(std::clamp(value * scale, -limit, limit));
    };
    if (clip.IsInfinite()) {
        m_ClipBox = {static_cast<int32_t>(-limitX), static_cast<int32_t>(-limitY),
                     static_cast<int32_t>(limitX), static_cast<int32_t>(limitY)};
    } else {
        m_ClipBox = {scaled(clip.x1, h, limitX), scaled(clip.y1, v, limitY), scaled(clip.x2, h, limitX),
                     scaled(clip.y2, v, limitY)};
    }
    // Reset discards all edges and restarts the bounds from the inverted box.
    m_EdgeBounds = kNoEdges;
    m_Edges.clear();
    m_Active.clear();
    m_NextEdge = 0;
}

void XClippingsContext::InsertEdge(double x0, double y0, double x1, double y1) {
    const int32_t h = m_Settings->h, v = m_Settings->v;
    int32_t xa = ToSubSample(x0, h), ya = ToSubSample(y0, v);
    int32_t xb = ToSubSample(x1, h), yb = ToSubSample(y1, v);
    const XIntRect &box = m_ClipBox;

    // Top and bottom: parts outside are dropped.
    for (const int32_t boundary : {box.y1, box.y2}) {
        const bool top = boundary == box.y1;
        const bool aOut = top ? ya < boundary : ya > boundary;
        const bool bOut = top ? yb < boundary : yb > boundary;
        if (aOut && bOut)
            return;
        if (aOut) {
            // The outside end moves along the segment onto the boundary.
            xa = Crossing(boundary, yb, ya, xb, xa);
            ya = boundary;
        } else if (bOut) {
            xb = Crossing(boundary, ya, yb, xa, xb);
            yb = boundary;
        }
    }
    // Left and right: parts outside are projected onto the boundary, keeping their winding.
    for (const int32_t boundary : {box.x1, box.x2}) {
        const bool left = boundary == box.x1;
        const bool aOut = left ? xa < boundary : xa > boundary;
        const bool bOut = left ? xb < boundary : xb > boundary;
        // A segment wholly beyond a side becomes vertical on that side and keeps its rows. Spans
        // inside the box then still open and close where the full path would make them.
        if (aOut && bOut) {
            xa = xb = boundary;
        } else if (aOut) {
            const int32_t y = Crossing(boundary, xb, xa, yb, ya);
            // The part beyond the boundary becomes a vertical edge on it, running in the same
            // direction over the same rows.
            AddSegment(boundary, ya, boundary, y);
            xa = boundary;
            ya = y;
        } else if (bOut) {
            const int32_t y = Crossing(boundary, xa, xb, ya, yb);
            AddSegment(boundary, y, boundary, yb);
            xb = boundary;
            yb = y;
        }
    }
    AddSegment(xa, ya, xb, yb);
}

void XClippingsContext::AddSegment(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    if (ya == yb)
        return;
    if (static_cast<int64_t>(m_Edges.size()) >= kScanConvertMaxEdges)
        XThrow(kAllocationFailed);
    // The winding is taken before the ends are swapped, so edges stored top-down keep the
    // direction of the segment.
    const int32_t winding = yb > ya ? 1 : -1;
    if (yb < ya) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    m_EdgeBounds.x1 = std::min({m_EdgeBounds.x1, xa, xb});
    m_EdgeBounds.y1 = std::min(m_EdgeBounds.y1, ya);
    m_EdgeBounds.x2 = std::max({m_EdgeBounds.x2, xa, xb});
    m_EdgeBounds.y2 = std::max(m_EdgeBounds.y2, yb);

    const int32_t dy = yb - ya;
    const int32_t dx = xb - xa;
    const int32_t adx = std::abs(dx);
    XEdge edge{};
    edge.x = xa;
    edge.top = ya;
    edge.height = dy;
    edge.xDirection = dx > 0 ? 1 : -1;
    // Each sub-row x moves by xStep, plus one more whenever the error, growing by errorStep, turns
    // positive. Starting at 1 - dy for leftward edges makes both directions give the exact x
    // rounded up. E.g. dx 7, dy 3: xStep 2, errorStep 1.
    edge.errorReset = dy;
    edge.error = dx < 0 ? 1 - dy : 0;
    if (dy < adx) {
        edge.xStep = edge.xDirection * (adx / dy);
        edge.errorStep = adx % dy;
    } else {
        edge.errorStep = adx;
    }
    edge.winding = winding;
    try {
        m_Edges.push_back(edge);
    } catch (const std::bad_alloc &) {
        // A failed allocation is reported as the context's own error code rather than as
        // bad_alloc.
        XThrow(kAllocationFailed);
    }
}

void XClippingsContext::InsertLine(const XMatrix &m, double x0, double y0, double x1, double y1) {
    XPoint a(x0, y0), b(x1, y1);
    a.Transform(m);
    b.Transform(m);
    InsertEdge(a.x, a.y, b.x, b.y);
}

void XClippingsContext::InsertBezier(const XMatrix &m, int depth, double flatness, const XPoint &p0,
                                     const XPoint &p1, const XPoint &p2, const XPoint &p3) {
    const double d = std::max(
        {std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y), std::fabs(p3.x - p2.x), std::fabs(p3.y - p2.y)});
    // Splitting stops when the handles are shorter than `flatness` (measured before the matrix is
    // applied), beyond depth 7, or when a coordinate is NaN.
    if (flatness > d || depth > 7 || std::isnan(d)) {
        InsertLine(m, p0.x, p0.y, p3.x, p3.y);
        return;
    }
    // Each split is de Casteljau at t = 1/2, giving two halves that meet at the curve's midpoint.
    auto mid = [](const XPoint &a, const XPoint &b) { return XPoint((a.x + b.x) / 2, (a.y + b.y) / 2); };
    const XPoint p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
    const XPoint p012 = mid(p01, p12), p123 = mid(p12, p23);
    const XPoint middle = mid(p012, p123);
    InsertBezier(m, depth + 1, flatness, p0, p01, p012, middle);
    InsertBezier(m, depth + 1, flatness, middle, p123, p23, p3);
}

void XClippingsContext::SortEdges() {
    // Edges are sorted by top so that Activate can take them in order.
    ShellSort(m_Edges.data(), m_Edges.size(), [](const XEdge &e) { return e.top; });
}

XIntRect XClippingsContext::GetBounds() const {
    if (m_Edges.empty())
        return XIntRect::Empty();
    // Sub-sample bounds are converted to pixels using h and v.
    return XIntRect::ToPixels(m_EdgeBounds, m_Settings->h, m_Settings->v);
}

bool XClippingsContext::IsRectangle() const {
    if (m_Edges.size() != 2)
        return false;
    const XEdge &a = m_Edges[0], &b = m_Edges[1];
    auto vertical = [](const XEdge &e) { return e.xStep == 0 && e.errorStep == 0; };
    // True for exactly two vertical edges over the same rows, the result left by an axis-aligned
    // rectangle.
    return vertical(a) && vertical(b) && a.top == b.top && a.height == b.height;
}

void XClippingsContext::BeginWalk() {
    m_Active.clear();
    m_NextEdge = 0;
}

int64_t XClippingsContext::Activate(int32_t y) {
    // Edges reaching sub-row y join the list. The list is re-sorted by x, since Advance's stepping
    // and swap-removal change the order.
    while (m_NextEdge < m_Edges.size() && m_Edges[m_NextEdge].top <= y)
        m_Active.push_back(&m_Edges[m_NextEdge++]);
    ShellSort(m_Active.data(), m_Active.size(), [](const XEdge *e) { return e->x; });
    // How many sub-rows can be taken at once: 1 while any edge slopes, otherwise up to the next
    // edge's top or the end of the shortest active edge. E.g. next top 40 sub-rows away, edges of
    // heights 25 and 60 give 25.
    int64_t run = m_NextEdge < m_Edges.size() ? int64_t{m_Edges[m_NextEdge].top} - y : kEndless;
    for (const XEdge *e : m_Active) {
        if (e->xStep != 0 || e->errorStep != 0)
            return 1;
        run = std::min<int64_t>(run, e->height);
    }
    return run;
}

void XClippingsContext::Advance(int64_t rows) {
    for (size_t i = 0; i < m_Active.size();) {
        XEdge &e = *m_Active[i];
        // An edge with no more than `rows` sub-rows left ends here and is replaced by the last
        // entry.
        if (e.height <= rows) {
            m_Active[i] = m_Active.back();
            m_Active.pop_back();
            continue;
        }
        // Slope is stepped once, whatever `rows` is; Activate only returns runs longer than 1 when
        // every active edge is vertical.
        e.height -= static_cast<int32_t>(rows);
        e.x += e.xStep;
        e.error += e.errorStep;
        if (e.error > 0) {
            e.x += e.xDirection;
            e.error -= e.errorReset;
        }
        ++i;
    }
}

template <typename Span> void XClippingsContext::ForEachSpan(bool evenOdd, Span &&span) const {
    const size_t count = m_Active.size();
    // Even-odd pairs edges in x order; an unpaired last edge gives no span.
    if (evenOdd) {
        for (size_t i = 0; i + 1 < count; i += 2)
            span(m_Active[i]->x, m_Active[i + 1]->x);
        return;
    }
    // Non-zero: a span runs from where the winding leaves 0 to where it returns to 0.
    int32_t winding = 0, start = 0;
    for (const XEdge *e : m_Active) {
        const int32_t before = winding;
        winding += e->winding;
        if (before == 0 && winding != 0)
            start = e->x;
        else if (before != 0 && winding == 0)
            span(start, e->x);
    }
}

void XClippingsContext::ScanConvert(bool evenOdd, const XIntRect &clip, XPixelMap &destination,
                                    const uint8_t *colour) {
    if (m_Settings->level > 0)
        ScanConvertAntiAliasing(evenOdd, clip, destination, colour);
    else
        ScanConvertSharp(evenOdd, clip, destination, colour);
}

void XClippingsContext::ScanConvertAntiAliasing(bool evenOdd, const XIntRect &clipIn, XPixelMap &destination,
                                                const uint8_t *colour) {
    if (m_Edges.empty())
        return;
    // The clip, the edge bounds and the map bounds are intersected, so every write lands inside
    // the map.
    const XIntRect clip =
        XIntRect::Intersect(XIntRect::Intersect(clipIn, GetBounds()), destination.GetBounds());
    if (clip.IsEmpty() || clip.x2 <= clip.x1 || clip.y2 <= clip.y1)
        return;
    const int32_t h = m_Settings->h, v = m_Settings->v;
    const int32_t xmin = FloorDiv(m_EdgeBounds.x1, h);
    const int32_t xmax = FloorDiv(m_EdgeBounds.x2, h);
    // One entry for each pixel column from xmin to xmax, plus one for the last carry-out at j + 1.
    const size_t width = static_cast<size_t>(xmax - xmin) + 2;
    try {
        m_Delta.assign(width, 0);
        m_Coverage.resize(width);
    } catch (const std::bad_alloc &) {
        // The buffers are dropped before the error is raised, so their memory is freed.
        m_Delta = {};
        m_Coverage = {};
        ThrowError(kScanConvertRowsFailed, "Memory allocation failed");
    }
    const int32_t origin = xmin * h;
    int32_t *delta = m_Delta.data();
    bool accumulated = false;
    // A span adds weight (its sub-rows) times the sub-samples it covers, stored as differences.
    // E.g. h 4, span 2..9: delta[0] += 2w, delta[1] += 2w, delta[2] -= 3w, delta[3] -= w. The
    // running sums are then 2w, 4w, w and 0.
    auto accumulate = [&](int32_t weight) {
        ForEachSpan(evenOdd, [&](int32_t xa, int32_t xb) {
            if (xa >= xb)
                return;
            xa -= origin;
            xb -= origin;
            const int32_t i = xa / h, j = xb / h, ra = xa % h, rb = xb % h;
            if (i == j) {
                delta[i] += (rb - ra) * weight;
                delta[i + 1] += (ra - rb) * weight;
            } else {
                delta[i] += (h - ra) * weight;
                delta[i + 1] += ra * weight;
                delta[j] += (rb - h) * weight;
                delta[j + 1] -= rb * weight;
            }
            accumulated = true;
        });
    };
    const int32_t n = destination.m_Channels;
    const int32_t scale = m_Settings->coverageScale;
    const int32_t columns = clip.x2 - clip.x1;
    // Turns the delta row into coverage bytes and paints them on pixel rows first to last - 1.
    auto paint = [&](int32_t first, int32_t last) {
        if (!accumulated)
            return;
        last = std::min(last, clip.y2);
        if (first < last) {
            int32_t sum = 0;
            for (size_t k = 0; k < width; ++k) {
                sum += delta[k];
                // A full pixel sums to h x v, and times coverageScale shifted right by 8 it gives
                // 255.
                m_Coverage[k] = static_cast<uint8_t>((sum * scale) >> 8);
            }
            // Coverage is indexed from pixel column xmin, so it is offset to clip.x1.
            const uint8_t *coverage = m_Coverage.data() + (clip.x1 - xmin);
            for (int32_t row = first; row < last; ++row) {
                uint8_t *dst = destination.PixelAt(clip.x1, row);
                if (colour)
                    PaintSpanWithColor(dst, coverage, columns, colour, n);
                else
                    PaintSpan(dst, coverage, 1, columns, 255);
            }
        }
        // The row is cleared even when clipped away, so sub-rows never carry into the next pixel
        // row.
        std::fill(m_Delta.begin(), m_Delta.end(), 0);
        accumulated = false;
    };

    BeginWalk();
    int32_t y = m_Edges.front().top;
    const int32_t firstSubRow = clip.y1 * v;
    // Sub-rows above the clip are stepped through without painting, never going past the first
    // visible sub-row.
    while (y < firstSubRow && !WalkDone()) {
        const int64_t run = std::min<int64_t>(Activate(y), int64_t{firstSubRow} - y);
        Advance(run);
        y += static_cast<int32_t>(run);
    }
    int32_t row = FloorDiv(y, v);
    while (row < clip.y2 && !WalkDone()) {
        int64_t run = Activate(y);
        // kEndless means no edges remain.
        if (run == kEndless)
            break;
        const int32_t rowEnd = (row + 1) * v;
        // The run ends inside this pixel row, so it is only accumulated; painting waits for the
        // row to fill.
        if (y + run < rowEnd) {
            accumulate(static_cast<int32_t>(run));
        } else {
            // The part inside this pixel row, then whole rows (all edges vertical), then the rest.
            const int32_t head = rowEnd - y;
            accumulate(head);
            paint(row, row + 1);
            const int64_t rest = run - head;
            // Whole pixel rows inside the run all get the same coverage, since every edge is
            // vertical there, so one accumulation of v paints them all. E.g. v 5, y 3 sub-rows
            // into the row, run 17: head 2, rest 15, whole 3, nothing left.
            const int64_t whole = rest / v;
            if (whole > 0) {
                accumulate(v);
                paint(row + 1, static_cast<int32_t>(std::min<int64_t>(int64_t{row} + 1 + whole, clip.y2)));
            }
            if (rest % v > 0)
                accumulate(static_cast<int32_t>(rest % v));
            row = static_cast<int32_t>(std::min<int64_t>(int64_t{row} + 1 + whole, clip.y2));
        }
        Advance(run);
        y += static_cast<int32_t>(run);
    }
    // The last pixel row may hold accumulated sub-rows that nothing else paints.
    if (row < clip.y2)
        paint(row, row + 1);
}

void XClippingsContext::ScanConvertSharp(bool evenOdd, const XIntRect &clipIn, XPixelMap &destination,
                                         const uint8_t *colour) {
    if (m_Edges.empty())
        return;
    const XIntRect clip = XIntRect::Intersect(clipIn, destination.GetBounds());
    if (clip.IsEmpty() || clip.x2 <= clip.x1 || clip.y2 <= clip.y1)
        return;
    const int32_t h = m_Settings->h, v = m_Settings->v;
    const int32_t n = destination.m_Channels;
    auto paintRow = [&](int32_t row) {
        ForEachSpan(evenOdd, [&](int32_t xa, int32_t xb) {
            // Paints pixels from floor(xa / h) up to but not including floor(xb / h), within the
            // clip.
            xa = std::max(FloorDiv(xa, h), clip.x1);
            xb = std::min(FloorDiv(xb, h), clip.x2);
            if (xa >= xb)
                return;
            uint8_t *dst = destination.PixelAt(xa, row);
            if (colour)
                PaintSolidColor(dst, n, xb - xa, colour);
            else
                PaintSolidAlpha(dst, xb - xa, 255);
        });
    };
    BeginWalk();
    int32_t y = m_Edges.front().top;
    while (!WalkDone()) {
        const int64_t run = Activate(y);
        if (run == kEndless)
            break;
        const int32_t row = FloorDiv(y, v);
        if (row >= clip.y2)
            break;
        if (!m_Active.empty()) {
            // The run's sub-rows reach ceil(run / v) pixel rows from its first, clipped to the
            // clip's rows.
            const int64_t last = std::min<int64_t>(int64_t{row} + (run + v - 1) / v, clip.y2);
            for (int32_t r = std::max(row, clip.y1); r < last; ++r)
                paintRow(r);
        }
        Advance(run);
        y += static_cast<int32_t>(run);
    }
}
