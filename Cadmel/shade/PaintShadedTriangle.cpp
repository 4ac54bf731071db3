#include "shade/PaintShadedTriangle.h"

#include "XAssert.h"
#include "pixmap/XPixelMap.h"

#include <algorithm>
#include <cmath>

namespace {

// A triangle clipped by four lines has at most seven corners.
constexpr int kMaxCorners = 8;

struct Polygon {
    XShadeVertex corner[kMaxCorners];
    int count = 0;
};

// Keeps the part of `in` where side(vertex) >= 0, interpolating the crossing points.
template <typename Side> Polygon ClipBy(const Polygon &in, int valueCount, Side side) {
    Polygon out;
    for (int i = 0; i < in.count; ++i) {
        const XShadeVertex &p = in.corner[i];
        const XShadeVertex &q = in.corner[(i + 1) % in.count];
        const double sp = side(p), sq = side(q);
        if (sp >= 0)
            out.corner[out.count++] = p;
        if ((sp >= 0) != (sq >= 0)) {
            const double t = sp / (sp - sq);
            XShadeVertex &x = out.corner[out.count++];
            x.x = p.x + t * (q.x - p.x);
            x.y = p.y + t * (q.y - p.y);
            for (int k = 0; k < valueCount; ++k)
                x.v[k] = p.v[k] + t * (q.v[k] - p.v[k]);
        }
    }
    return out;
}

bool IsFinite(const XShadeVertex &v, int valueCount) {
    return std::isfinite(v.x) && std::isfinite(v.y) &&
           std::all_of(v.v, v.v + valueCount, [](double value) { return std::isfinite(value); });
}

// A corner in the painter's integers: x and values in 16.16, y a scanline.
struct FixedCorner {
    int64_t x;
    int64_t y;
    int64_t v[XShade::kMaxComponents];
};

// One side of the polygon walked downwards an edge at a time.
class Chain {
public:
    Chain(const FixedCorner *corners, int count, int start, int direction, int valueCount)
        : m_Corners(corners), m_Count(count), m_Index(start), m_Direction(direction),
          m_ValueCount(valueCount) {}

    // Moves to the next edge with height that starts at or below scanline y; false when none is left.
    bool Advance(int64_t y) {
        for (int guard = 0; guard < m_Count; ++guard) {
            const FixedCorner &from = m_Corners[m_Index];
            const int next = (m_Index + m_Direction + m_Count) % m_Count;
            const FixedCorner &to = m_Corners[next];
            m_Index = next;
            if (to.y <= y)
                continue;
            if (from.y > y || to.y == from.y)
                return false;
            const int64_t height = to.y - from.y;
            m_End = to.y;
            m_X = from.x;
            m_DX = (to.x - from.x) / height;
            for (int k = 0; k < m_ValueCount; ++k) {
                m_V[k] = from.v[k];
                m_DV[k] = (to.v[k] - from.v[k]) / height;
            }
            // Start the walk at scanline y on an edge that began above it.
            const int64_t skip = y - from.y;
            m_X += m_DX * skip;
            for (int k = 0; k < m_ValueCount; ++k)
                m_V[k] += m_DV[k] * skip;
            return true;
        }
        return false;
    }
    // One scanline down; a finished edge continues with the next.
    bool Step(int64_t y) {
        if (y + 1 < m_End) {
            m_X += m_DX;
            for (int k = 0; k < m_ValueCount; ++k)
                m_V[k] += m_DV[k];
            return true;
        }
        return Advance(y + 1);
    }
    int64_t X() const { return m_X; }
    const int64_t *Values() const { return m_V; }

private:
    const FixedCorner *m_Corners;
    int m_Count;
    int m_Index;
    int m_Direction;
    int m_ValueCount;
    int64_t m_End = 0;
    int64_t m_X = 0;
    int64_t m_DX = 0;
    int64_t m_V[XShade::kMaxComponents] = {};
    int64_t m_DV[XShade::kMaxComponents] = {};
};

} // namespace

void PaintShadedTriangle(XPixelMap &target, const XShadeVertex &a, const XShadeVertex &b,
                         const XShadeVertex &c, int valueCount, const XIntRect &clip) {
    XASSERT(valueCount >= 0 && valueCount <= XShade::kMaxComponents);
    if (!IsFinite(a, valueCount) || !IsFinite(b, valueCount) || !IsFinite(c, valueCount))
        return;
    Polygon polygon;
    polygon.corner[0] = a;
    polygon.corner[1] = b;
    polygon.corner[2] = c;
    polygon.count = 3;
    const double x0 = clip.x1, y0 = clip.y1, x1 = clip.x2, y1 = clip.y2;
    polygon = ClipBy(polygon, valueCount, [x0](const XShadeVertex &v) { return v.x - x0; });
    polygon = ClipBy(polygon, valueCount, [x1](const XShadeVertex &v) { return x1 - v.x; });
    polygon = ClipBy(polygon, valueCount, [y0](const XShadeVertex &v) { return v.y - y0; });
    polygon = ClipBy(polygon, valueCount, [y1](const XShadeVertex &v) { return y1 - v.y; });
    if (polygon.count < 3)
        return;

    FixedCorner corners[kMaxCorners];
    int top = 0, bottom = 0;
    for (int i = 0; i < polygon.count; ++i) {
        const XShadeVertex &v = polygon.corner[i];
        corners[i].x = static_cast<int64_t>(std::floor(v.x + 0.5)) * 65536;
        corners[i].y = static_cast<int64_t>(std::floor(v.y + 0.5));
        for (int k = 0; k < valueCount; ++k)
            corners[i].v[k] = static_cast<int64_t>(std::clamp(v.v[k], 0.0, 255.0) * 65536);
        if (corners[i].y < corners[top].y)
            top = i;
        if (corners[i].y > corners[bottom].y)
            bottom = i;
    }
    const int64_t yTop = corners[top].y, yBottom = corners[bottom].y;
    if (yTop == yBottom)
        return;
    Chain left(corners, polygon.count, top, 1, valueCount);
    Chain right(corners, polygon.count, top, -1, valueCount);
    if (!left.Advance(yTop) || !right.Advance(yTop))
        return;
    int32_t start[XShade::kMaxComponents], end[XShade::kMaxComponents];
    for (int64_t y = yTop; y < yBottom; ++y) {
        const bool leftFirst = left.X() <= right.X();
        const Chain &l = leftFirst ? left : right;
        const Chain &r = leftFirst ? right : left;
        for (int k = 0; k < valueCount; ++k) {
            start[k] = static_cast<int32_t>(l.Values()[k]);
            end[k] = static_cast<int32_t>(r.Values()[k]);
        }
        const auto xl = static_cast<int32_t>(std::clamp<int64_t>(l.X() >> 16, clip.x1, clip.x2));
        const auto xr = static_cast<int32_t>(std::clamp<int64_t>(r.X() >> 16, clip.x1, clip.x2));
        target.PaintScan(static_cast<int32_t>(y), xl, xr, start, end, valueCount);
        if (y + 1 < yBottom && (!left.Step(y) || !right.Step(y)))
            return;
    }
}
