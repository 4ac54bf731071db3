#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Below this device width (the single-precision 0.1) a stroke is widened to one device unit.
constexpr double kThinnestStroke = static_cast<double>(0.1f);

cairo_fill_rule_t FillRule(bool evenOdd) {
    return evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Dashes cairo accepts: finite, none negative, not all zero, and a finite phase.
bool UsableDashes(const XStrokeState &stroke) {
    if (stroke.m_DashCount <= 0 || !stroke.m_DashArray || !std::isfinite(stroke.m_DashPhase))
        return false;
    bool anyLength = false;
    for (int i = 0; i < stroke.m_DashCount; ++i) {
        const double length = stroke.m_DashArray[i];
        if (!std::isfinite(length) || length < 0)
            return false;
        anyLength = anyLength || length > 0;
    }
    return anyLength;
}

// Sets the dashes of a stroke whose dashes are usable, with lengths and phase within cairo's range; the
// phase moves by whole periods first, which leaves the pattern as it is.
void SetDashes(cairo_t *cairo, const XStrokeState &stroke) {
    std::vector<double> lengths(stroke.m_DashArray.get(), stroke.m_DashArray.get() + stroke.m_DashCount);
    double period = 0;
    for (double &length : lengths) {
        length = CairoValue(length);
        period += length;
    }
    if (lengths.size() % 2)
        period *= 2;
    const double phase = CairoValue(std::fmod(stroke.m_DashPhase, period));
    cairo_set_dash(cairo, lengths.data(), static_cast<int>(lengths.size()), phase);
}

} // namespace

bool XCairoDrawingContext::AppendPath(const XPath &path) {
    cairo_new_path(m_Cairo);
    const XPathItem *items = path.GetItems();
    const int32_t length = path.GetLength();
    for (int32_t i = 0; i < length;) {
        const int32_t command = items[i].command;
        const int32_t coords = command == XPath::kCurveTo ? 6 : command == XPath::kClosePath ? 0 : 2;
        if (command < XPath::kMoveTo || command > XPath::kClosePath || length - i - 1 < coords) {
            cairo_new_path(m_Cairo);
            return false;
        }
        const XPathItem *c = items + i + 1;
        for (int32_t k = 0; k < coords; k += 2)
            if (!IsCairoPoint(m_Cairo, c[k].coord, c[k + 1].coord)) {
                cairo_new_path(m_Cairo);
                return false;
            }
        switch (command) {
        case XPath::kMoveTo:
            cairo_move_to(m_Cairo, c[0].coord, c[1].coord);
            break;
        case XPath::kLineTo:
            cairo_line_to(m_Cairo, c[0].coord, c[1].coord);
            break;
        case XPath::kCurveTo:
            cairo_curve_to(m_Cairo, c[0].coord, c[1].coord, c[2].coord, c[3].coord, c[4].coord, c[5].coord);
            break;
        default:
            cairo_close_path(m_Cairo);
            break;
        }
        i += 1 + coords;
    }
    return true;
}

void XCairoDrawingContext::SetSourceColor(const XColorSpace &colorSpace, std::span<const double> color,
                                          double alpha) {
    double rgb[3];
    ToDeviceRGB(&colorSpace, color, rgb);
    cairo_set_source_rgba(m_Cairo, rgb[0], rgb[1], rgb[2], UnitValue(alpha));
}

void XCairoDrawingContext::SetStrokeParameters(const XStrokeState &stroke, const XMatrix &ctm,
                                               bool miterLimit) {
    double width = std::isfinite(stroke.m_LineWidth) && stroke.m_LineWidth > 0 ? stroke.m_LineWidth : 0;
    const double scale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    if (scale * width < kThinnestStroke)
        width = 1 / scale;
    // A stroke as wide as cairo's range already covers any page.
    cairo_set_line_width(m_Cairo, std::min({width, kLargestCairoValue, kLargestCairoValue / scale}));

    // A stroke without dashes is solid, whatever an earlier stroke used.
    if (UsableDashes(stroke))
        SetDashes(m_Cairo, stroke);
    else
        cairo_set_dash(m_Cairo, nullptr, 0, 0);

    switch (stroke.m_EndCap) {
    case XStrokeState::kCapRound:
        cairo_set_line_cap(m_Cairo, CAIRO_LINE_CAP_ROUND);
        break;
    case XStrokeState::kCapSquare:
        cairo_set_line_cap(m_Cairo, CAIRO_LINE_CAP_SQUARE);
        break;
    default:
        cairo_set_line_cap(m_Cairo, CAIRO_LINE_CAP_BUTT);
        break;
    }

    switch (stroke.m_LineJoin) {
    case XStrokeState::kJoinRound:
        cairo_set_line_join(m_Cairo, CAIRO_LINE_JOIN_ROUND);
        break;
    case XStrokeState::kJoinBevel:
        cairo_set_line_join(m_Cairo, CAIRO_LINE_JOIN_BEVEL);
        break;
    case XStrokeState::kJoinMiterOrBevel:
    case XStrokeState::kJoinMiterClipped:
        cairo_set_line_join(m_Cairo, CAIRO_LINE_JOIN_MITER);
        if (miterLimit && std::isfinite(stroke.m_MiterLimit))
            cairo_set_miter_limit(m_Cairo, CairoValue(stroke.m_MiterLimit));
        break;
    default:
        break;
    }
}

void XCairoDrawingContext::StrokeWithClipMatrix(bool hasStrokeMatrix, const XMatrix &strokeMatrix) {
    // The source is already fixed in place; the line width and dashes count in the clip's user space.
    if (hasStrokeMatrix)
        ApplyMatrix(strokeMatrix);
    cairo_stroke(m_Cairo);
}

void XCairoDrawingContext::FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm,
                                    const XColorSpace &colorSpace, std::span<const double> color,
                                    double alpha) {
    if (!ApplyMatrix(ctm) || !AppendPath(path))
        return;
    cairo_set_fill_rule(m_Cairo, FillRule(evenOdd));
    SetSourceColor(colorSpace, color, alpha);
    cairo_fill(m_Cairo);
}

void XCairoDrawingContext::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                      const XColorSpace &colorSpace, std::span<const double> color,
                                      double alpha) {
    if (!ApplyMatrix(ctm) || !AppendPath(path))
        return;
    SetStrokeParameters(stroke, ctm, true);
    SetSourceColor(colorSpace, color, alpha);
    cairo_stroke(m_Cairo);
}

void XCairoDrawingContext::ClipPath(const XPath &path, const XRect *, bool evenOdd, const XMatrix &ctm) {
    SaveState();
    if (!ApplyMatrix(ctm) || !AppendPath(path)) {
        ClipToNothing();
        return;
    }
    cairo_set_fill_rule(m_Cairo, FillRule(evenOdd));
    // The path stays current for a following stroke with a pattern.
    cairo_clip_preserve(m_Cairo);
}

void XCairoDrawingContext::ClipStrokePath(const XPath &path, const XRect *, const XStrokeState &stroke,
                                          const XMatrix &ctm) {
    SaveState();
    if (!ApplyMatrix(ctm) || !AppendPath(path)) {
        ClipToNothing();
        return;
    }
    SetStrokeParameters(stroke, ctm, false);
    m_StrokeMatrix = ctm;
    m_HasStrokeMatrix = true;
    // cairo cannot clip to a stroke's outline; the clip is the box the stroke covers, and the path stays
    // current for the FillShade or EndTile that strokes it.
    double x1, y1, x2, y2;
    cairo_stroke_extents(m_Cairo, &x1, &y1, &x2, &y2);
    XCairoPathPtr saved(cairo_copy_path(m_Cairo));
    cairo_new_path(m_Cairo);
    cairo_rectangle(m_Cairo, x1, y1, x2 - x1, y2 - y1);
    cairo_clip(m_Cairo);
    if (saved->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(m_Cairo, saved.get());
}
