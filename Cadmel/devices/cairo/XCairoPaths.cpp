#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

cairo_fill_rule_t FillRule(bool evenOdd) {
    return evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Whether cairo sees the four corners as an axis-aligned box: their device positions, in cairo's fixed
// point steps of 1/256, share sides.
bool IsDeviceBox(cairo_t *cairo, const XPathItem *items) {
    constexpr double kFixedSteps = 256;
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = items[3 * i + 1].coord;
        y[i] = items[3 * i + 2].coord;
        cairo_user_to_device(cairo, &x[i], &y[i]);
        x[i] = std::nearbyint(x[i] * kFixedSteps);
        y[i] = std::nearbyint(y[i] * kFixedSteps);
    }
    return (y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0]) ||
           (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0]);
}

// The items of `path` a fill needs. A fill closes every figure itself, so a close path at the very end,
// which cairo writes as "h" and a move back to the figure's start, is left out, and so is a line to that
// start just before it. A path that is one figure of four corners forming an axis-aligned box under the
// current matrix is kept whole: cairo writes that as one rectangle.
int32_t FillLength(cairo_t *cairo, const XPath &path) {
    const XPathItem *items = path.GetItems();
    const int32_t length = path.GetLength();
    const int32_t last = path.GetLastCommand();
    if (last < 0 || last != length - 1 || items[last].command != XPath::kClosePath)
        return length;
    int32_t figure = -1;
    int32_t previous = -1;
    int32_t commands = 0;
    bool onlyLines = true;
    for (int32_t i = 0; i < last; i += 1 + XPath::CoordinateCount(items[i].command)) {
        const int32_t command = items[i].command;
        if (!XPath::IsCommand(command))
            return length;
        if (command == XPath::kMoveTo)
            figure = i;
        onlyLines = onlyLines && command == (i == 0 ? XPath::kMoveTo : XPath::kLineTo);
        previous = i;
        ++commands;
    }
    const bool backToStart = figure >= 0 && previous > figure && items[previous].command == XPath::kLineTo &&
                             items[previous + 1].coord == items[figure + 1].coord &&
                             items[previous + 2].coord == items[figure + 2].coord;
    constexpr int32_t kCorners = 4;
    if (onlyLines && (commands == kCorners || (commands == kCorners + 1 && backToStart)) &&
        IsDeviceBox(cairo, items))
        return length;
    return backToStart ? previous : last;
}

// The box of a path made as XPath::AddRect makes one, its sides limited to the coordinates cairo takes;
// null for any other path. No path or glyph is drawn past those coordinates, so a clip to the limited box
// clips as the box does.
std::unique_ptr<XPath> LimitedBox(const XPath &path) {
    constexpr int32_t kBoxLength = 13;
    const XPathItem *c = path.GetItems();
    if (path.GetLength() != kBoxLength || c[0].command != XPath::kMoveTo || c[3].command != XPath::kLineTo ||
        c[6].command != XPath::kLineTo || c[9].command != XPath::kLineTo ||
        c[12].command != XPath::kClosePath)
        return nullptr;
    const XRect box{c[1].coord, c[2].coord, c[4].coord, c[8].coord};
    if (!box.IsFinite() || c[5].coord != box.y1 || c[7].coord != box.x2 || c[10].coord != box.x1 ||
        c[11].coord != box.y2)
        return nullptr;
    auto limited = std::make_unique<XPath>();
    limited->AddRect({CairoValue(box.x1), CairoValue(box.y1), CairoValue(box.x2), CairoValue(box.y2)});
    return limited;
}

} // namespace

bool XCairoDrawingContext::AppendPath(const XPath &path, int32_t length) {
    cairo_new_path(m_Cairo);
    const cairo_matrix_t toSurface = CairoUserToSurface(m_Cairo);
    const XPathItem *items = path.GetItems();
    for (int32_t i = 0; i < length;) {
        const int32_t command = items[i].command;
        const int32_t coords = XPath::CoordinateCount(command);
        if (!XPath::IsCommand(command) || length - i - 1 < coords) {
            cairo_new_path(m_Cairo);
            return false;
        }
        const XPathItem *c = items + i + 1;
        for (int32_t k = 0; k < coords; k += 2)
            if (!IsCairoSurfacePoint(toSurface, c[k].coord, c[k + 1].coord)) {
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
    cairo_set_line_width(m_Cairo, DeviceStrokeWidth(stroke.m_LineWidth, ctm));
    // A stroke without dashes is solid, whatever an earlier stroke used.
    SetCairoDashes(m_Cairo,
                   std::span<const double>(
                       stroke.m_DashArray.get(),
                       stroke.m_DashArray ? static_cast<size_t>(std::max(0, stroke.m_DashCount)) : 0),
                   stroke.m_DashPhase);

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
    if (!ApplyMatrix(ctm) || !AppendPath(path, FillLength(m_Cairo, path)))
        return;
    cairo_set_fill_rule(m_Cairo, FillRule(evenOdd));
    SetSourceColor(colorSpace, color, alpha);
    cairo_fill(m_Cairo);
}

void XCairoDrawingContext::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                      const XColorSpace &colorSpace, std::span<const double> color,
                                      double alpha) {
    if (!ApplyMatrix(ctm) || !AppendPath(path, path.GetLength()))
        return;
    SetStrokeParameters(stroke, ctm, true);
    SetSourceColor(colorSpace, color, alpha);
    cairo_stroke(m_Cairo);
}

void XCairoDrawingContext::ClipPath(const XPath &path, const XRect *, bool evenOdd, const XMatrix &ctm) {
    SaveState();
    if (!ApplyMatrix(ctm)) {
        ClipToNothing();
        return;
    }
    if (!AppendPath(path, path.GetLength())) {
        // A box past cairo's coordinates, as a page that large gives, clips to the part cairo takes.
        const std::unique_ptr<XPath> limited = LimitedBox(path);
        if (!limited || !AppendPath(*limited, limited->GetLength())) {
            ClipToNothing();
            return;
        }
    }
    cairo_set_fill_rule(m_Cairo, FillRule(evenOdd));
    // The path stays current for a following stroke with a pattern.
    cairo_clip_preserve(m_Cairo);
}

void XCairoDrawingContext::ClipStrokePath(const XPath &path, const XRect *, const XStrokeState &stroke,
                                          const XMatrix &ctm) {
    SaveState();
    if (!ApplyMatrix(ctm) || !AppendPath(path, path.GetLength())) {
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
