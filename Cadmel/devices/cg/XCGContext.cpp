#include "cg/XCGContext.h"

#include "cairo/XCairoSupport.h"
#include "cg/XCGPattern.h"

#include <algorithm>
#include <cmath>

XCGContext::XCGContext(cairo_t *cairo, double width, double height)
    : m_Cairo(cairo), m_Width(width), m_Height(height) {
    cairo_set_antialias(m_Cairo, CAIRO_ANTIALIAS_BEST);
    cairo_set_tolerance(m_Cairo, 0.0);
    ApplyCTM();
}

// The cairo context, with whatever states and groups are still open, belongs to the caller.
XCGContext::~XCGContext() = default;

cairo_status_t XCGContext::Status() const {
    return cairo_status(m_Cairo);
}

XCGScale XCGContext::SurfaceScale() const {
    XCGScale scale;
    cairo_surface_get_device_scale(cairo_get_target(m_Cairo), &scale.x, &scale.y);
    return scale;
}

XCGScale XCGContext::SurfaceScaleOf(const XMatrix &m) const {
    const XCGScale surface = SurfaceScale();
    const double scale = surface.x == 1 && surface.y == 1
                             ? 1
                             : std::sqrt(std::fabs(surface.x * surface.y * (m.a * m.d - m.b * m.c)));
    return UnsqueezedScale(m, XCGScale{scale, scale});
}

XCGScale XCGContext::UnsqueezedScale(const XMatrix &m, XCGScale scale) const {
    // cairo's fixed-point step on a surface; an axis recorded finer is lowered to four steps a unit.
    constexpr double kFixedStep = 1.0 / 256;
    constexpr double kReducedUnit = 4 * kFixedStep;
    const XCGScale surface = SurfaceScale();
    // Surface units spanned by one unit along each axis of `m`'s space.
    const double x = std::hypot(m.a * surface.x, m.b * surface.y);
    const double y = std::hypot(m.c * surface.x, m.d * surface.y);
    if (x < kFixedStep * scale.x)
        scale.x = x / kReducedUnit;
    if (y < kFixedStep * scale.y)
        scale.y = y / kReducedUnit;
    return scale;
}

void XCGContext::ResetArea(double width, double height) {
    while (!m_Frames.empty()) {
        if (m_Frames.back() == Frame::kGroup)
            cairo_pattern_destroy(cairo_pop_group(m_Cairo));
        else
            cairo_restore(m_Cairo);
        m_Frames.pop_back();
    }
    m_Saved.clear();
    m_State = State();
    m_TextMatrix = XMatrix();
    m_Width = width;
    m_Height = height;
    cairo_reset_clip(m_Cairo);
    cairo_new_path(m_Cairo);
    m_PathUsable = true;
    m_PathIsStroke = false;
    ApplyCTM();
}

void XCGContext::FlipAboutDeviceOffset() {
    m_FlipAboutDeviceOffset = true;
    ApplyCTM();
}

XMatrix XCGContext::Flip() const {
    return XMatrix(1, 0, 0, -1, 0, m_FlipAboutDeviceOffset ? 0 : m_Height);
}

void XCGContext::ApplyCTM() {
    cairo_matrix_t matrix;
    const XMatrix device(m_State.ctm, Flip());
    if (ToCairoUserMatrix(m_Cairo, device, matrix))
        cairo_set_matrix(m_Cairo, &matrix);
}

bool XCGContext::ConcatCTM(const XMatrix &m) {
    const XMatrix ctm(m, m_State.ctm);
    cairo_matrix_t check;
    if (!ToCairoUserMatrix(m_Cairo, XMatrix(ctm, Flip()), check))
        return false;
    m_State.ctm = ctm;
    ApplyCTM();
    return true;
}

void XCGContext::SaveGState() {
    m_Saved.push_back(m_State);
    m_Frames.push_back(Frame::kState);
    cairo_save(m_Cairo);
}

void XCGContext::RestoreGState() {
    if (m_Frames.empty() || m_Frames.back() != Frame::kState)
        return;
    m_Frames.pop_back();
    m_State = std::move(m_Saved.back());
    m_Saved.pop_back();
    cairo_restore(m_Cairo);
}

void XCGContext::BeginPath() {
    cairo_new_path(m_Cairo);
    m_PathUsable = true;
    m_PathIsStroke = false;
}

void XCGContext::MoveToPoint(double x, double y) {
    m_PathUsable = m_PathUsable && IsCairoSurfacePoint(m_Cairo, x, y);
    if (m_PathUsable)
        cairo_move_to(m_Cairo, x, y);
}

void XCGContext::AddLineToPoint(double x, double y) {
    m_PathUsable = m_PathUsable && IsCairoSurfacePoint(m_Cairo, x, y);
    if (m_PathUsable)
        cairo_line_to(m_Cairo, x, y);
}

void XCGContext::AddCurveToPoint(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_PathUsable = m_PathUsable && IsCairoSurfacePoint(m_Cairo, x1, y1) &&
                   IsCairoSurfacePoint(m_Cairo, x2, y2) && IsCairoSurfacePoint(m_Cairo, x3, y3);
    if (m_PathUsable)
        cairo_curve_to(m_Cairo, x1, y1, x2, y2, x3, y3);
}

void XCGContext::ClosePath() {
    if (m_PathUsable)
        cairo_close_path(m_Cairo);
}

XPoint XCGContext::GetPathCurrentPoint() const {
    double x = 0, y = 0;
    if (cairo_has_current_point(m_Cairo))
        cairo_get_current_point(m_Cairo, &x, &y);
    return XPoint(x, y);
}

XCGContext::StrokeClip XCGContext::CurrentStroke() const {
    StrokeClip stroke;
    cairo_get_matrix(m_Cairo, &stroke.matrix);
    stroke.width = cairo_get_line_width(m_Cairo);
    stroke.dashes.resize(static_cast<size_t>(cairo_get_dash_count(m_Cairo)));
    cairo_get_dash(m_Cairo, stroke.dashes.data(), &stroke.dashOffset);
    stroke.cap = cairo_get_line_cap(m_Cairo);
    stroke.join = cairo_get_line_join(m_Cairo);
    stroke.miterLimit = cairo_get_miter_limit(m_Cairo);
    return stroke;
}

void XCGContext::ReplacePathWithStrokedPath() {
    if (!m_PathUsable)
        return;
    m_PathStroke = CurrentStroke();
    m_PathIsStroke = true;
}

void XCGContext::PaintThroughClip(const std::function<void()> &paint) {
    const std::shared_ptr<const StrokeClip> clip = m_State.strokeClip;
    if (!clip) {
        paint();
        return;
    }
    // cairo clips to no stroke outline: what is painted goes into a group that is then stroked.
    cairo_push_group(m_Cairo);
    paint();
    cairo_pop_group_to_source(m_Cairo);
    cairo_save(m_Cairo);
    cairo_new_path(m_Cairo);
    cairo_identity_matrix(m_Cairo);
    cairo_append_path(m_Cairo, clip->path.get());
    cairo_set_matrix(m_Cairo, &clip->matrix);
    cairo_set_line_width(m_Cairo, clip->width);
    cairo_set_dash(m_Cairo, clip->dashes.data(), static_cast<int>(clip->dashes.size()), clip->dashOffset);
    cairo_set_line_cap(m_Cairo, clip->cap);
    cairo_set_line_join(m_Cairo, clip->join);
    cairo_set_miter_limit(m_Cairo, clip->miterLimit);
    cairo_stroke(m_Cairo);
    cairo_restore(m_Cairo);
}

void XCGContext::FillWithSource(cairo_pattern_t *source, bool evenOdd, bool usePath) {
    PaintThroughClip([&] {
        cairo_set_source(m_Cairo, source);
        cairo_set_fill_rule(m_Cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (usePath && m_State.alpha >= 1) {
            cairo_fill(m_Cairo);
            return;
        }
        cairo_save(m_Cairo);
        if (usePath)
            cairo_clip(m_Cairo);
        cairo_paint_with_alpha(m_Cairo, m_State.alpha);
        cairo_restore(m_Cairo);
    });
}

void XCGContext::StrokeWithSource(cairo_pattern_t *source) {
    PaintThroughClip([&] {
        cairo_set_source(m_Cairo, source);
        if (m_State.alpha >= 1) {
            cairo_stroke(m_Cairo);
            return;
        }
        cairo_push_group(m_Cairo);
        cairo_stroke(m_Cairo);
        cairo_pop_group_to_source(m_Cairo);
        cairo_paint_with_alpha(m_Cairo, m_State.alpha);
    });
}

void XCGContext::DrawPath(XCGPathDrawingMode mode) {
    if (!m_PathUsable || m_PathIsStroke) {
        // A stroke's outline is filled by stroking its path.
        if (m_PathUsable && mode != XCGPathDrawingMode::Stroke) {
            cairo_save(m_Cairo);
            XCairoPatternPtr color(cairo_pattern_create_rgba(m_State.fill[0], m_State.fill[1],
                                                             m_State.fill[2], m_State.fill[3]));
            StrokeWithSource(color.get());
            cairo_restore(m_Cairo);
        }
        BeginPath();
        return;
    }
    XCairoPatternPtr source;
    if (mode == XCGPathDrawingMode::Stroke)
        source.reset(cairo_pattern_create_rgba(m_State.stroke[0], m_State.stroke[1], m_State.stroke[2],
                                               m_State.stroke[3]));
    else if (m_State.fillPattern)
        source = TilingSource(*m_State.fillPattern);
    else
        source.reset(
            cairo_pattern_create_rgba(m_State.fill[0], m_State.fill[1], m_State.fill[2], m_State.fill[3]));
    if (source && mode == XCGPathDrawingMode::Stroke)
        StrokeWithSource(source.get());
    else if (source)
        FillWithSource(source.get(), mode == XCGPathDrawingMode::EOFill, true);
    BeginPath();
}

void XCGContext::ClipToPath(bool evenOdd) {
    if (!m_PathUsable) {
        cairo_new_path(m_Cairo);
        cairo_rectangle(m_Cairo, 0, 0, 0, 0);
        cairo_clip(m_Cairo);
    } else if (m_PathIsStroke) {
        // The clip is the box of the stroke; the outline itself clips what is painted.
        auto clip = std::make_shared<StrokeClip>(m_PathStroke);
        cairo_matrix_t current;
        cairo_get_matrix(m_Cairo, &current);
        cairo_identity_matrix(m_Cairo);
        clip->path.reset(cairo_copy_path(m_Cairo), cairo_path_destroy);
        cairo_set_matrix(m_Cairo, &clip->matrix);
        double x1, y1, x2, y2;
        cairo_stroke_extents(m_Cairo, &x1, &y1, &x2, &y2);
        cairo_new_path(m_Cairo);
        cairo_rectangle(m_Cairo, x1, y1, x2 - x1, y2 - y1);
        cairo_clip(m_Cairo);
        cairo_set_matrix(m_Cairo, &current);
        if (clip->path->status == CAIRO_STATUS_SUCCESS)
            m_State.strokeClip = std::move(clip);
    } else {
        cairo_set_fill_rule(m_Cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(m_Cairo);
    }
    BeginPath();
}

void XCGContext::Clip() {
    ClipToPath(false);
}

void XCGContext::EOClip() {
    ClipToPath(true);
}

void XCGContext::SetFillColor(double r, double g, double b, double a) {
    m_State.fill[0] = UnitValue(r);
    m_State.fill[1] = UnitValue(g);
    m_State.fill[2] = UnitValue(b);
    m_State.fill[3] = UnitValue(a);
    m_State.fillPattern.reset();
}

void XCGContext::SetStrokeColor(double r, double g, double b, double a) {
    m_State.stroke[0] = UnitValue(r);
    m_State.stroke[1] = UnitValue(g);
    m_State.stroke[2] = UnitValue(b);
    m_State.stroke[3] = UnitValue(a);
}

void XCGContext::SetFillPattern(std::shared_ptr<const XCGPattern> pattern) {
    m_State.fillPattern = std::move(pattern);
}

void XCGContext::SetAlpha(double alpha) {
    m_State.alpha = UnitValue(alpha);
}

void XCGContext::SetLineWidth(double width) {
    cairo_set_line_width(m_Cairo, std::isfinite(width) && width > 0 ? CairoValue(width) : 0);
}

void XCGContext::SetLineDash(double phase, std::span<const double> lengths) {
    SetCairoDashes(m_Cairo, lengths, phase);
}

void XCGContext::SetLineCap(XCGLineCap cap) {
    cairo_set_line_cap(m_Cairo, cap == XCGLineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                : cap == XCGLineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_BUTT);
}

void XCGContext::SetLineJoin(XCGLineJoin join) {
    cairo_set_line_join(m_Cairo, join == XCGLineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : join == XCGLineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                              : CAIRO_LINE_JOIN_MITER);
}

void XCGContext::SetMiterLimit(double limit) {
    if (std::isfinite(limit))
        cairo_set_miter_limit(m_Cairo, CairoValue(limit));
}

XCairoPatternPtr XCGContext::TilingSource(const XCGPattern &pattern) {
    const double xStep = pattern.XStep();
    const double yStep = pattern.YStep();
    if (!(xStep > 0 && yStep > 0) || !std::isfinite(xStep) || !std::isfinite(yStep))
        return nullptr;
    // A step beyond cairo's range is recorded scaled down by a power of two, which keeps the cells' edges
    // where they fall.
    double range = 1;
    while (!IsCairoValue(xStep * range) || !IsCairoValue(yStep * range))
        range /= 2;
    XCGScale scale = UnsqueezedScale(pattern.Matrix(), XCGScale{range, range});
    // cairo repeats a recording by its extents rounded to whole units: along an axis recorded reduced a step
    // spans a whole number of units, at least one.
    if (scale.x < range)
        scale.x = std::max(1.0, std::round(xStep * scale.x)) / xStep;
    if (scale.y < range)
        scale.y = std::max(1.0, std::round(yStep * scale.y)) / yStep;
    // A step shorter on the surface than cairo's fixed-point step is not drawn.
    const XCGScale fitted = UnsqueezedScale(pattern.Matrix(), scale);
    if (fitted.x < scale.x || fitted.y < scale.y)
        return nullptr;
    // One step of the pattern recorded; the cell is drawn from the bounds' corner.
    const cairo_rectangle_t extents{0, 0, xStep * scale.x, yStep * scale.y};
    XCairoSurfacePtr cell(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
    cairo_t *cairo = cairo_create(cell.get());
    {
        XCGContext context(cairo, xStep * scale.x, yStep * scale.y);
        context.ConcatCTM(XMatrix(XMatrix::Translate(-pattern.Bounds().x1, -pattern.Bounds().y1),
                                  XMatrix::Scale(scale.x, scale.y)));
        pattern.DrawCell(context);
    }
    cairo_destroy(cairo);
    XCairoPatternPtr source(cairo_pattern_create_for_surface(cell.get()));
    // User space to the pattern's default space, to pattern space, to the cell's y-down space.
    const XMatrix toCell(XMatrix(m_State.ctm, XMatrix::Invert(pattern.Matrix())),
                         XMatrix(scale.x, 0, 0, -scale.y, 0, yStep * scale.y));
    cairo_matrix_t matrix;
    if (cairo_pattern_status(source.get()) != CAIRO_STATUS_SUCCESS ||
        !ToCairoPatternMatrix(m_Cairo, toCell, matrix))
        return nullptr;
    cairo_pattern_set_matrix(source.get(), &matrix);
    cairo_pattern_set_extend(source.get(), CAIRO_EXTEND_REPEAT);
    return source;
}
