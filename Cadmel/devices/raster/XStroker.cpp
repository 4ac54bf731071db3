#include "XStroker.h"

#include "XException.h"
#include "geometry/XPath.h"
#include "geometry/XPoint.h"
#include "geometry/XStrokeState.h"
#include "raster/XClippingsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kEpsilon = 1.1920928955078125e-7;
// A phase of more than this many whole patterns is first reduced by whole patterns.
constexpr double kMaxPhasePatterns = 1024;

XPoint operator+(const XPoint &a, const XPoint &b) {
    return {a.x + b.x, a.y + b.y};
}
XPoint operator-(const XPoint &a, const XPoint &b) {
    return {a.x - b.x, a.y - b.y};
}
XPoint operator*(const XPoint &a, double k) {
    return {a.x * k, a.y * k};
}
double Dot(const XPoint &a, const XPoint &b) {
    return a.x * b.x + a.y * b.y;
}
double LengthSquared(const XPoint &a) {
    return Dot(a, a);
}

// ceil (x) as a chord count; counts beyond the edge budget (or not numbers) are refused.
int ChordCount(double x) {
    const double n = std::ceil(x);
    if (!(n < static_cast<double>(kScanConvertMaxEdges)))
        XThrow(kAllocationFailed);
    return static_cast<int>(n);
}

// One stroke's working state: the current piece (subpath or dash) and the dash walk.
struct XStroker {
    XClippingsContext *m_Clippings = nullptr;
    XMatrix m_Matrix;
    double m_Flatness = 0;
    int m_LineJoin = 2;
    double m_HalfWidth = 0;
    double m_MiterLimit = 0;
    XPoint m_Begin{0, 0};
    XPoint m_FirstEnd{0, 0};
    XPoint m_SegStart{0, 0};
    XPoint m_SegEnd{0, 0};
    int m_SegCount = 0;
    int m_FirstState = 0;
    int m_Dot = 0;
    int m_LastCurve = 0;
    const double *m_DashArray = nullptr;
    double m_DashPhase = 0;
    int m_DashCount = 0;
    int m_Cap = 0;
    int m_DashOn = 0;
    int m_DashIndex = 0;
    double m_DashDone = 0;
    XPoint m_DashPoint{0, 0};

    void EmitSegment(const XPoint &a, const XPoint &b) {
        m_Clippings->InsertLine(m_Matrix, a.x, a.y, b.x, b.y);
    }

    // Left side forward, right side backward.
    void EmitSegmentSides(const XPoint &a, const XPoint &b) {
        const XPoint d = b - a;
        const double s = m_HalfWidth / std::sqrt(LengthSquared(d));
        const XPoint n(-d.y * s, d.x * s);
        EmitSegment(a + n, b + n);
        EmitSegment(b - n, a - n);
    }

    void MoveTo(const XPoint &p) {
        m_SegStart = m_Begin = p;
        m_SegCount = 1;
        m_FirstState = 1;
        m_Dot = 0;
        m_LastCurve = 0;
    }

    void LineTo(const XPoint &p, int curve) {
        const XPoint q = m_SegCount == 1 ? m_SegStart : m_SegEnd;
        if (LengthSquared(p - q) < kEpsilon) {
            if (m_Cap == XStrokeState::kCapRound || m_DashArray)
                m_Dot = 1;
            return;
        }
        EmitSegmentSides(q, p);
        const int count = m_SegCount;
        if (count == 2) {
            EmitLineJoin(m_SegStart, m_SegEnd, p, curve && m_LastCurve);
            m_SegStart = m_SegEnd;
            m_SegEnd = p;
        }
        m_LastCurve = curve;
        if (count == 1) {
            m_SegCount = 2;
            m_SegEnd = p;
        }
        if (m_FirstState == 1) {
            m_FirstState = 2;
            m_FirstEnd = p;
        }
    }

    // Calls `line` (piece end, depth) for every straight piece of the curve.
    template <typename Line>
    void Flatten(int depth, const XPoint &p0, const XPoint &p1, const XPoint &p2, const XPoint &p3,
                 Line &&line) {
        const double d = std::max(
            {std::fabs(p0.x - p1.x), std::fabs(p0.y - p1.y), std::fabs(p3.x - p2.x), std::fabs(p3.y - p2.y)});
        if (!(d >= m_Flatness) || depth > 7) {
            line(p3);
            return;
        }
        const XPoint p01 = (p0 + p1) * 0.5, p12 = (p1 + p2) * 0.5, p23 = (p2 + p3) * 0.5;
        const XPoint p012 = (p01 + p12) * 0.5, p123 = (p12 + p23) * 0.5;
        const XPoint m = (p012 + p123) * 0.5;
        Flatten(depth + 1, p0, p01, p012, m, line);
        Flatten(depth + 1, m, p123, p23, p3, line);
    }

    void ClosePath() {
        if (m_SegCount == 2) {
            LineTo(m_Begin, 0);
            if (m_SegEnd == m_Begin)
                EmitLineJoin(m_SegStart, m_Begin, m_FirstEnd, false);
            else
                EmitLineJoin(m_SegEnd, m_Begin, m_FirstEnd, false);
        } else if (m_Dot) {
            EmitDot(m_Begin);
        }
        m_SegStart = m_Begin;
        m_SegCount = 1;
        m_FirstState = 1;
        m_Dot = 0;
        m_LastCurve = 0;
    }

    void EmitCaps(int startCap, int endCap) {
        if (m_SegCount == 2) {
            EmitLineCap(m_FirstEnd, m_Begin, startCap);
            EmitLineCap(m_SegStart, m_SegEnd, endCap);
        } else if (m_Dot) {
            EmitDot(m_Begin);
        }
    }

    void EmitLineJoin(const XPoint &a, const XPoint &b, const XPoint &z, bool innerDirect) {
        XPoint din = b - a, dout = z - b;
        double cross = dout.x * din.y - din.x * dout.y;
        if (cross < 0) {
            cross = -cross;
            const XPoint t = din;
            din = dout * -1;
            dout = t * -1;
        }
        int join = m_LineJoin;
        const double lin = LengthSquared(din), lout = LengthSquared(dout);
        if (lin < kEpsilon || lout < kEpsilon || (cross * cross < kEpsilon && Dot(din, dout) >= 0))
            join = XStrokeState::kJoinBevel;
        const double h = m_HalfWidth;
        const XPoint uin = din * (h / std::sqrt(lin)), uout = dout * (h / std::sqrt(lout));
        const XPoint nin(-uin.y, uin.x), nout(-uout.y, uout.x);
        const XPoint m = (nin + nout) * 0.5;
        const double m2 = LengthSquared(m);
        if (innerDirect) {
            EmitSegment(b - nout, b - nin);
        } else {
            EmitSegment(b - nout, b);
            EmitSegment(b, b - nin);
        }
        const double limit2 = m_MiterLimit * m_MiterLimit * m2;
        switch (join) {
        case XStrokeState::kJoinMiterOrBevel:
            if (h * h <= limit2) {
                EmitMiter(b, nin, nout, m, m2);
                return;
            }
            break;
        case XStrokeState::kJoinRound:
            EmitArc(b, nin, nout);
            return;
        case XStrokeState::kJoinBevel:
            break;
        case XStrokeState::kJoinMiterClipped:
            if (cross == 0)
                break;
            if (limit2 >= h * h) {
                EmitMiter(b, nin, nout, m, m2);
                return;
            } else {
                const double k = h * h / m2;
                const XPoint t = b + m * k;
                const double s = (k - m_MiterLimit * h / std::sqrt(m2)) / (k - 1);
                const XPoint p = t + ((b + nin) - t) * s, q = t + ((b + nout) - t) * s;
                EmitSegment(b + nin, p);
                EmitSegment(p, q);
                EmitSegment(q, b + nout);
                return;
            }
        default:
            return;
        }
        EmitSegment(b + nin, b + nout);
    }

    void EmitMiter(const XPoint &b, const XPoint &nin, const XPoint &nout, const XPoint &m, double m2) {
        const XPoint t = b + m * (m_HalfWidth * m_HalfWidth / m2);
        EmitSegment(b + nin, t);
        EmitSegment(t, b + nout);
    }

    void EmitArc(const XPoint &centre, const XPoint &s, const XPoint &e) {
        double alpha = std::atan2(s.y, s.x), beta = std::atan2(e.y, e.x);
        double sweep;
        if (m_HalfWidth != 0) {
            if (beta > alpha)
                alpha += 2 * std::numbers::pi;
            sweep = alpha - beta;
        } else {
            if (alpha > beta)
                beta += 2 * std::numbers::pi;
            sweep = beta - alpha;
        }
        const double h = std::fabs(m_HalfWidth);
        const int n = ChordCount(sweep / (2 * std::sqrt(2.0) * std::sqrt(m_Flatness / h)));
        XPoint from = centre + s;
        for (int i = 1; i < n; ++i) {
            const double angle = alpha + (beta - alpha) * i / n;
            const XPoint to(centre.x + h * std::cos(angle), centre.y + h * std::sin(angle));
            EmitSegment(from, to);
            from = to;
        }
        EmitSegment(from, centre + e);
    }

    void EmitLineCap(const XPoint &a, const XPoint &b, int code) {
        if (code > XStrokeState::kCapTriangle)
            return;
        const double h = m_HalfWidth;
        const XPoint u = (b - a) * (h / std::sqrt(LengthSquared(b - a)));
        const XPoint l(b.x - u.y, b.y + u.x), r(b.x + u.y, b.y - u.x);
        switch (code) {
        case XStrokeState::kCapFlat:
            EmitSegment(l, r);
            break;
        case XStrokeState::kCapRound: {
            const int n = ChordCount(std::numbers::pi / (2 * std::sqrt(2.0) * std::sqrt(m_Flatness / h)));
            XPoint from = l;
            for (int i = 1; i < n; ++i) {
                const double theta = i * std::numbers::pi / n, c = std::cos(theta), s = std::sin(theta);
                const XPoint to(b.x - u.y * c + u.x * s, b.y + u.x * c + u.y * s);
                EmitSegment(from, to);
                from = to;
            }
            EmitSegment(from, r);
            break;
        }
        case XStrokeState::kCapSquare:
            EmitSegment(l, l + u);
            EmitSegment(l + u, r + u);
            EmitSegment(r + u, r);
            break;
        default:
            EmitSegment(l, b + u);
            EmitSegment(b + u, r);
            break;
        }
    }

    void EmitDot(const XPoint &o) {
        const double h = m_HalfWidth;
        const int n = ChordCount(std::numbers::pi / (std::sqrt(2.0) * std::sqrt(m_Flatness / h)));
        const XPoint s(o.x - h, o.y);
        XPoint from = s;
        for (int i = 1; i < n; ++i) {
            const double angle = 2 * std::numbers::pi * i / n;
            const XPoint to(o.x - h * std::cos(angle), o.y + h * std::sin(angle));
            EmitSegment(from, to);
            from = to;
        }
        EmitSegment(from, s);
    }

    void StepDash() {
        m_DashOn = !m_DashOn;
        m_DashIndex = m_DashIndex + 1 < m_DashCount ? m_DashIndex + 1 : 0;
    }

    void DashMoveTo(const XPoint &p, int startCap, int endCap) {
        m_DashOn = 1;
        m_DashIndex = 0;
        m_DashDone = m_DashPhase;
        while (m_DashDone >= m_DashArray[m_DashIndex]) {
            m_DashDone -= m_DashArray[m_DashIndex];
            StepDash();
        }
        m_DashPoint = p;
        if (!m_DashOn)
            return;
        EmitCaps(m_Cap, endCap);
        m_Cap = startCap;
        MoveTo(p);
    }

    void DashLineTo(const XPoint &p, int dashCap, int curve) {
        const XPoint a = m_DashPoint;
        const double len = std::sqrt(LengthSquared(p - a));
        double rem = m_DashArray[m_DashIndex] - m_DashDone;
        if (len > rem) {
            double used = 0;
            do {
                used += rem;
                const XPoint q = a + (p - a) * (used / len);
                if (!m_DashOn) {
                    EmitCaps(m_Cap, dashCap);
                    m_Cap = dashCap;
                    MoveTo(q);
                } else {
                    LineTo(q, curve);
                }
                StepDash();
                m_DashDone = 0;
                rem = m_DashArray[m_DashIndex];
            } while (len - used > rem);
            m_DashDone = len - used;
        } else {
            m_DashDone += len;
        }
        m_DashPoint = p;
        if (m_DashOn)
            LineTo(p, curve);
    }
};

// Walks the path's commands: `move`, `line` and `curve` get their points, `close` none.
template <typename Move, typename Line, typename Curve, typename Close>
void WalkPath(const XPath &path, Move &&move, Line &&line, Curve &&curve, Close &&close) {
    const XPathItem *items = path.GetItems();
    const int32_t length = path.GetLength();
    for (int32_t i = 0; i < length;) {
        const int32_t command = items[i].command;
        auto point = [&](int32_t k) {
            return XPoint(items[i + 1 + 2 * k].coord, items[i + 2 + 2 * k].coord);
        };
        if ((command == XPath::kMoveTo || command == XPath::kLineTo) && i + 2 < length) {
            if (command == XPath::kMoveTo)
                move(point(0));
            else
                line(point(0));
            i += 3;
        } else if (command == XPath::kCurveTo && i + 6 < length) {
            curve(point(0), point(1), point(2));
            i += 7;
        } else if (command == XPath::kClosePath) {
            close();
            i += 1;
        } else {
            i += 1;
        }
    }
}

bool StartsWithMove(const XPath &path) {
    return path.GetLength() == 0 || path.GetItems()[0].command == XPath::kMoveTo;
}

XStroker MakeStroker(XClippingsContext &clippings, const XStrokeState &stroke, const XMatrix &ctm,
                     double flatness, double lineWidth) {
    XStroker s;
    s.m_Clippings = &clippings;
    s.m_Matrix = ctm;
    s.m_Flatness = flatness;
    s.m_LineJoin = stroke.m_LineJoin;
    s.m_MiterLimit = stroke.m_MiterLimit;
    s.m_HalfWidth = lineWidth / 2;
    s.m_Cap = stroke.m_StartCap;
    return s;
}

} // namespace

void FlattenFillPath(const XPath &path, XClippingsContext &clippings, const XMatrix &ctm, double flatness) {
    XPoint current(0, 0), start(0, 0);
    auto closeLine = [&] {
        if (!(current == start))
            clippings.InsertLine(ctm, current.x, current.y, start.x, start.y);
    };
    WalkPath(
        path,
        [&](const XPoint &p) {
            closeLine();
            current = start = p;
        },
        [&](const XPoint &p) {
            clippings.InsertLine(ctm, current.x, current.y, p.x, p.y);
            current = p;
        },
        [&](const XPoint &c1, const XPoint &c2, const XPoint &p) {
            clippings.InsertBezier(ctm, 0, flatness, current, c1, c2, p);
            current = p;
        },
        [&] {
            closeLine();
            current = start;
        });
    if (!path.IsEmpty())
        closeLine();
}

void FlattenStrokePath(const XPath &path, XClippingsContext &clippings, const XStrokeState &stroke,
                       const XMatrix &ctm, double flatness, double lineWidth) {
    XStroker s = MakeStroker(clippings, stroke, ctm, flatness, lineWidth);
    if (!StartsWithMove(path))
        return;
    XPoint previous(0, 0);
    WalkPath(
        path,
        [&](const XPoint &p) {
            s.EmitCaps(stroke.m_StartCap, stroke.m_EndCap);
            s.MoveTo(p);
            previous = p;
        },
        [&](const XPoint &p) {
            s.LineTo(p, 0);
            previous = p;
        },
        [&](const XPoint &c1, const XPoint &c2, const XPoint &p) {
            s.Flatten(0, previous, c1, c2, p, [&](const XPoint &end) { s.LineTo(end, 1); });
            previous = p;
        },
        [&] { s.ClosePath(); });
    s.EmitCaps(stroke.m_StartCap, stroke.m_EndCap);
}

void FlattenDashedStrokePath(const XPath &path, XClippingsContext &clippings, const XStrokeState &stroke,
                             const XMatrix &ctm, double flatness, double lineWidth) {
    if (!StartsWithMove(path))
        return;
    double sum = 0;
    for (int i = 0; i < stroke.m_DashCount; ++i)
        sum += stroke.m_DashArray[i];
    const double e = XMatrix::MaxExpansion(ctm);
    if (stroke.m_DashCount < 1 || !(sum >= static_cast<double>(0.01f)) || sum * e < 0.5) {
        FlattenStrokePath(path, clippings, stroke, ctm, flatness, lineWidth);
        return;
    }
    XStroker s = MakeStroker(clippings, stroke, ctm, flatness, lineWidth);
    s.m_DashArray = stroke.m_DashArray.get();
    s.m_DashCount = stroke.m_DashCount;
    s.m_DashPhase = stroke.m_DashPhase;
    if (!std::isfinite(s.m_DashPhase))
        s.m_DashPhase = 0;
    else if (std::fabs(s.m_DashPhase) > kMaxPhasePatterns * sum)
        s.m_DashPhase = std::fmod(s.m_DashPhase, sum);
    XPoint previous(0, 0), start(0, 0);
    WalkPath(
        path,
        [&](const XPoint &p) {
            s.DashMoveTo(p, stroke.m_StartCap, stroke.m_EndCap);
            previous = start = p;
        },
        [&](const XPoint &p) {
            s.DashLineTo(p, stroke.m_DashCap, 0);
            previous = p;
        },
        [&](const XPoint &c1, const XPoint &c2, const XPoint &p) {
            s.Flatten(0, previous, c1, c2, p,
                      [&](const XPoint &end) { s.DashLineTo(end, stroke.m_DashCap, 1); });
            previous = p;
        },
        [&] {
            s.DashLineTo(start, stroke.m_DashCap, 0);
            previous = start;
        });
    s.EmitCaps(s.m_Cap, stroke.m_EndCap);
}
