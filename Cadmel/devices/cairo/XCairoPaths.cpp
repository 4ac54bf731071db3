#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "pdf/XCairoCommandQueue.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

cairo_fill_rule_t FillRule(bool evenOdd) {
    return evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Whether cairo sees the four corners as an axis-aligned box under the context's matrix `matrix`: their
// device positions, in cairo's fixed point steps of 1/256, share sides.
bool IsDeviceBox(const cairo_matrix_t &matrix, const XPathItem *items) {
    constexpr double kFixedSteps = 256;
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = items[3 * i + 1].coord;
        y[i] = items[3 * i + 2].coord;
        cairo_matrix_transform_point(&matrix, &x[i], &y[i]);
        x[i] = std::nearbyint(x[i] * kFixedSteps);
        y[i] = std::nearbyint(y[i] * kFixedSteps);
    }
    return (y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0]) ||
           (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0]);
}

// The items of `path` a fill needs under the context's matrix `matrix`. A fill closes every figure itself,
// so a close path at the very end, which cairo writes as "h" and a move back to the figure's start, is left
// out, and so is a line to that start just before it. A path that is one figure of four corners forming an
// axis-aligned box under the matrix is kept whole: cairo writes that as one rectangle.
int32_t FillLength(const cairo_matrix_t &matrix, const XPath &path) {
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
        IsDeviceBox(matrix, items))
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

// Whether the first `length` items of `path` are whole commands whose points cairo takes under
// `toSurface` (IsCairoSurfacePoint).
bool PathFits(const XPath &path, int32_t length, const cairo_matrix_t &toSurface) {
    const XPathItem *items = path.GetItems();
    for (int32_t i = 0; i < length;) {
        const int32_t command = items[i].command;
        const int32_t coords = XPath::CoordinateCount(command);
        if (!XPath::IsCommand(command) || length - i - 1 < coords)
            return false;
        const XPathItem *c = items + i + 1;
        for (int32_t k = 0; k < coords; k += 2)
            if (!IsCairoSurfacePoint(toSurface, c[k].coord, c[k + 1].coord))
                return false;
        i += 1 + coords;
    }
    return true;
}

std::span<const XPathItem> Items(const XPath &path, int32_t length) {
    return {path.GetItems(), static_cast<size_t>(length)};
}

} // namespace

bool XCairoDrawingContext::AppendPath(const XPath &path, int32_t length) {
    cairo_new_path(m_Cairo);
    if (!PathFits(path, length, CairoUserToSurface(m_Cairo)))
        return false;
    AppendCairoPath(m_Cairo, Items(path, length));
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
    if (Queued()) {
        QueueFill(path, evenOdd, ctm, colorSpace, color, alpha);
        return;
    }
    const CairoUse use(*this);
    if (!ApplyMatrix(ctm))
        return;
    cairo_matrix_t matrix;
    cairo_get_matrix(m_Cairo, &matrix);
    if (!AppendPath(path, FillLength(matrix, path)))
        return;
    cairo_set_fill_rule(m_Cairo, FillRule(evenOdd));
    SetSourceColor(colorSpace, color, alpha);
    cairo_fill(m_Cairo);
}

void XCairoDrawingContext::QueueFill(const XPath &path, bool evenOdd, const XMatrix &ctm,
                                     const XColorSpace &colorSpace, std::span<const double> color,
                                     double alpha) {
    // The calls FillPath makes, checked here as there.
    const cairo_matrix_t device = SurfaceTransform();
    cairo_matrix_t matrix;
    if (!CairoMatrix(ctm, device, matrix))
        return;
    const int32_t length = FillLength(matrix, path);
    if (!PathFits(path, length, UserToSurface(matrix, device))) {
        m_Commands->Path(m_Cairo, &matrix, XCairoCommandQueue::PathUse::kNoPath, {}, FillRule(evenOdd));
        return;
    }
    double rgb[3];
    ToDeviceRGB(&colorSpace, color, rgb);
    m_Commands->Path(m_Cairo, &matrix, XCairoCommandQueue::PathUse::kFill, Items(path, length),
                     FillRule(evenOdd), {rgb[0], rgb[1], rgb[2], UnitValue(alpha)});
}

void XCairoDrawingContext::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                      const XColorSpace &colorSpace, std::span<const double> color,
                                      double alpha) {
    const CairoUse use(*this);
    if (!ApplyMatrix(ctm) || !AppendPath(path, path.GetLength()))
        return;
    SetStrokeParameters(stroke, ctm, true);
    SetSourceColor(colorSpace, color, alpha);
    cairo_stroke(m_Cairo);
}

void XCairoDrawingContext::ClipPath(const XPath &path, const XRect *, bool evenOdd, const XMatrix &ctm) {
    if (Queued()) {
        QueueClip(path, evenOdd, ctm);
        return;
    }
    const CairoUse use(*this);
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

void XCairoDrawingContext::QueueClip(const XPath &path, bool evenOdd, const XMatrix &ctm) {
    // The calls ClipPath makes, checked here as there.
    SaveState();
    const cairo_matrix_t device = SurfaceTransform();
    cairo_matrix_t matrix;
    if (!CairoMatrix(ctm, device, matrix)) {
        m_Commands->Path(m_Cairo, nullptr, XCairoCommandQueue::PathUse::kClipNothing, {}, FillRule(evenOdd));
        return;
    }
    const cairo_matrix_t toSurface = UserToSurface(matrix, device);
    const XPath *clip = &path;
    std::unique_ptr<XPath> limited;
    if (!PathFits(path, path.GetLength(), toSurface)) {
        limited = LimitedBox(path);
        clip = limited && PathFits(*limited, limited->GetLength(), toSurface) ? limited.get() : nullptr;
    }
    if (!clip) {
        m_Commands->Path(m_Cairo, &matrix, XCairoCommandQueue::PathUse::kClipNothing, {}, FillRule(evenOdd));
        return;
    }
    m_Commands->Path(m_Cairo, &matrix, XCairoCommandQueue::PathUse::kClip, Items(*clip, clip->GetLength()),
                     FillRule(evenOdd));
}

void XCairoDrawingContext::ClipStrokePath(const XPath &path, const XRect *, const XStrokeState &stroke,
                                          const XMatrix &ctm) {
    const CairoUse use(*this);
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
