#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"

#include "XAssert.h"
#include "XException.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr double kOneDegree = 0.017453292519943295;
constexpr double kHalfDegree = 0.008726646259971648;
constexpr double kTwoPi = 6.283185307179586;
// Radii below this (the single-precision value of 0.001) make an arc a straight line.
constexpr double kMinArcRadius = 0.0010000000474974513;

} // namespace

void XPath::Reserve(int64_t n) {
    if (n <= m_Capacity)
        return;
    const int64_t capacity = (n + m_Length + 35) / 36 * 36;
    if (capacity > std::numeric_limits<int32_t>::max())
        XThrow(kAllocationFailed);
    std::unique_ptr<XPathItem[]> items(new (std::nothrow) XPathItem[capacity]);
    if (!items)
        XThrow(kAllocationFailed);
    std::copy(m_Items.get(), m_Items.get() + m_Length, items.get());
    m_Items = std::move(items);
    m_Capacity = static_cast<int32_t>(capacity);
}

void XPath::Append(int32_t command, int32_t coordCount, const double *coords) {
    Reserve(int64_t(m_Length) + 1 + coordCount);
    m_LastCommand = m_Length;
    m_Items[m_Length++].command = command;
    for (int32_t i = 0; i < coordCount; ++i)
        m_Items[m_Length++].coord = coords[i];
}

void XPath::MoveTo(double x, double y) {
    if (m_LastCommand >= 0 && LastCommandCode() == kMoveTo)
        m_Length = m_LastCommand;
    const double coords[2] = {x, y};
    Append(kMoveTo, 2, coords);
    m_CurrentPoint = m_SubpathStart = XPoint(x, y);
}

void XPath::LineTo(double x, double y) {
    if (IsEmpty())
        return;
    // After a move to, a zero-length line is kept: it draws a dot with round caps.
    if (LastCommandCode() != kMoveTo && m_CurrentPoint == XPoint(x, y))
        return;
    const double coords[2] = {x, y};
    Append(kLineTo, 2, coords);
    m_CurrentPoint = XPoint(x, y);
}

void XPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (IsEmpty())
        return;
    const XPoint p0 = m_CurrentPoint, c1(x1, y1), c2(x2, y2), end(x3, y3);
    if (p0 == c1 && c2 == end) {
        if (LastCommandCode() == kMoveTo || c1 != c2)
            LineTo(x3, y3);
        return;
    }
    if (c1 == c2 && (p0 == c1 || c2 == end)) {
        LineTo(x3, y3);
        return;
    }
    const double coords[6] = {x1, y1, x2, y2, x3, y3};
    Append(kCurveTo, 6, coords);
    m_CurrentPoint = end;
}

void XPath::CurveToV(double x2, double y2, double x3, double y3) {
    CurveTo(m_CurrentPoint.x, m_CurrentPoint.y, x2, y2, x3, y3);
}

void XPath::CurveToY(double x1, double y1, double x3, double y3) {
    CurveTo(x1, y1, x3, y3, x3, y3);
}

void XPath::ClosePath() {
    if (IsEmpty() || LastCommandCode() == kClosePath)
        return;
    Reserve(int64_t(m_Length) + 7);
    Append(kClosePath, 0, nullptr);
    m_CurrentPoint = m_SubpathStart;
}

std::unique_ptr<XPath> XPath::Clone(const XPath &path) {
    auto copy = std::make_unique<XPath>();
    copy->Reserve(path.m_Capacity);
    std::copy(path.m_Items.get(), path.m_Items.get() + path.m_Length, copy->m_Items.get());
    copy->m_Length = path.m_Length;
    copy->m_LastCommand = path.m_LastCommand;
    copy->m_CurrentPoint = path.m_CurrentPoint;
    copy->m_SubpathStart = path.m_SubpathStart;
    return copy;
}

void XPath::AddRect(const XRect &r) {
    MoveTo(r.x1, r.y1);
    LineTo(r.x2, r.y1);
    LineTo(r.x2, r.y2);
    LineTo(r.x1, r.y2);
    ClosePath();
}

bool XPath::IsFinite() const {
    for (int32_t i = 0; i < m_Length;) {
        const int32_t count = CoordinateCount(m_Items[i].command);
        for (int32_t k = i + 1; k <= i + count; ++k)
            if (!std::isfinite(m_Items[k].coord))
                return false;
        i += 1 + count;
    }
    return true;
}

void XPath::Transform(const XMatrix &m) {
    for (int32_t i = 0; i < m_Length;) {
        const int32_t count = CoordinateCount(m_Items[i].command);
        for (int32_t k = i + 1; k < i + 1 + count; k += 2) {
            XPoint p(m_Items[k].coord, m_Items[k + 1].coord);
            p.Transform(m);
            m_Items[k].coord = p.x;
            m_Items[k + 1].coord = p.y;
        }
        i += 1 + count;
    }
    m_CurrentPoint.Transform(m);
    m_SubpathStart.Transform(m);
}

XRect XPath::GetBounds(const XStrokeState *stroke, const XMatrix &m) const {
    if (m_Length <= 3)
        return XRect::Empty();
    XPoint first(m_Items[1].coord, m_Items[2].coord);
    first.Transform(m);
    XRect bounds{first.x, first.y, first.x, first.y};
    for (int32_t i = 0; i < m_Length;) {
        const int32_t command = m_Items[i].command;
        const int32_t count = CoordinateCount(command);
        // A move to that ends the path draws nothing.
        if (command != kMoveTo || i + 1 + count < m_Length) {
            for (int32_t k = i + 1; k < i + 1 + count; k += 2) {
                XPoint p(m_Items[k].coord, m_Items[k + 1].coord);
                bounds = XRect::IncludePoint(bounds, p.Transform(m));
            }
        }
        i += 1 + count;
    }
    if (stroke) {
        double g = XMatrix::MaxExpansion(m) * (stroke->m_LineWidth == 0 ? 1 : stroke->m_LineWidth);
        if (stroke->m_LineJoin == XStrokeState::kJoinMiterOrBevel && stroke->m_MiterLimit > 1)
            g *= stroke->m_MiterLimit;
        bounds = XRect::Adjust(bounds, -g, -g, g, g);
    }
    return bounds;
}

void XPath::ArcSegment(const XMatrix &m, bool increasing, double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    // The sweep from start to end going up, in [0, 2 pi]: an end below the start is moved up by whole
    // turns, and an arc never makes more than one turn.
    double sweep = end - start;
    if (sweep < 0) {
        const double rest = std::fmod(sweep, kTwoPi);
        sweep = rest < 0 ? rest + kTwoPi : 0;
    }
    sweep = std::min(sweep, kTwoPi);
    // Offsets from the start are stepped by index so that the number of points stays bounded.
    const auto add = [&](double offset) {
        XPoint p(std::cos(start + offset), std::sin(start + offset));
        p.Transform(m);
        LineTo(p.x, p.y);
    };
    if (increasing) {
        for (int i = 1; i * kOneDegree < sweep - kHalfDegree; ++i)
            add(i * kOneDegree);
    } else {
        for (int i = 1; kTwoPi - i * kOneDegree > sweep + kHalfDegree; ++i)
            add(kTwoPi - i * kOneDegree);
    }
}

void XPath::ArcTo(bool large, bool direction, double rx, double ry, double rotation, double x, double y) {
    const XPoint p1 = GetCurrentPoint(), p2(x, y);
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const bool finite = std::isfinite(rx) && std::isfinite(ry) && std::isfinite(rotation) &&
                        std::isfinite(p1.x) && std::isfinite(p1.y) && std::isfinite(x) && std::isfinite(y);
    if (finite && rx >= kMinArcRadius && ry >= kMinArcRadius && p1 != p2) {
        const XMatrix r = XMatrix::Rotate(rotation);
        const XMatrix back = XMatrix::Rotate(-rotation);
        const XPoint h = XPoint::TransformVector(back, XPoint((p1.x - p2.x) / 2, (p1.y - p2.y) / 2));
        // Radii too small to reach from one end to the other are scaled up until they just do.
        const double lambda = (h.x * h.x) / (rx * rx) + (h.y * h.y) / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        // (rx^2 ry^2 - rx^2 h.y^2 - ry^2 h.x^2) / (rx^2 h.y^2 + ry^2 h.x^2), divided through by rx^2 ry^2 so
        // that large radii do not overflow.
        const double sx = h.x / rx, sy = h.y / ry;
        const double scaled = sx * sx + sy * sy;
        const double q = (1 - scaled) / scaled;
        const double k = (large == direction ? -1 : 1) * std::sqrt(std::max(0.0, q));
        const XPoint c(k * rx * h.y / ry, -k * ry * h.x / rx);
        const XPoint offset = XPoint::TransformVector(r, c);
        const XPoint centre((p1.x + p2.x) / 2 + offset.x, (p1.y + p2.y) / 2 + offset.y);
        const XPoint w1((h.x - c.x) / rx, (h.y - c.y) / ry);
        const XPoint w2((-h.x - c.x) / rx, (-h.y - c.y) / ry);
        const double theta = AngleBetweenVectors(XPoint(1, 0), w1);
        double delta = AngleBetweenVectors(w1, w2);
        if (delta < 0 && !direction)
            delta += kTwoPi;
        if (delta > 0 && direction)
            delta -= kTwoPi;
        const XMatrix m(XMatrix(XMatrix::Scale(rx, ry), r), XMatrix::Translate(centre.x, centre.y));
        ArcSegment(m, direction, theta, theta + delta);
    }
    LineTo(x, y);
}
