/*
 * Fills with a linear or radial gradient shade. FillShade first applies the shade's matrix with
 * ApplyMatrix, then builds a cairo gradient through CreateGradient. It then adds one colour stop
 * for each stop whose position is finite, converted to DeviceRGB, and sets the extend mode from
 * the shade's spread. Finally it either strokes or paints. A matrix that cannot be applied,
 * geometry outside cairo's range or an error pattern ends the call with nothing drawn.
 */
#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "shade/XShade.h"

#include <array>
#include <cmath>
#include <span>

namespace {

// The linear or radial pattern of `shade` in the user space of `cairo`; null for other kinds and for
// geometry whose place on the surface is outside cairo's range: a circle by the corners of its square.
XCairoPatternPtr CreateGradient(cairo_t *cairo, const XShade &shade) {
    const bool radial = shade.m_Type == XShade::kRadial;
    // Each end's circle is tested by the four corners of its square, (x±r, y±r); a linear shade
    // has r = 0, so each end point is just tested as itself. For example, centre (10, 10) with
    // radius 5 tests (5,5), (5,15), (15,5) and (15,15).
    for (const auto &[x, y, r] : {std::array{shade.m_X0, shade.m_Y0, radial ? shade.m_R0 : 0},
                                  std::array{shade.m_X1, shade.m_Y1, radial ? shade.m_R1 : 0}})
        for (const double dx : {-r, r})
            for (const double dy : {-r, r})
                if (!IsCairoSurfacePoint(cairo, x + dx, y + dy))
                    return nullptr;
    // Any type other than linear or radial leaves the pattern null, which FillShade takes as
    // nothing to draw.
    XCairoPatternPtr pattern;
    if (shade.m_Type == XShade::kLinear)
        pattern.reset(cairo_pattern_create_linear(shade.m_X0, shade.m_Y0, shade.m_X1, shade.m_Y1));
    else if (shade.m_Type == XShade::kRadial)
        pattern.reset(cairo_pattern_create_radial(shade.m_X0, shade.m_Y0, shade.m_R0, shade.m_X1, shade.m_Y1,
                                                  shade.m_R1));
    // cairo reports a failed creation through an error pattern's status, so the status is checked;
    // returning null lets the deleter drop that pattern.
    if (pattern && cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return pattern;
}

// A spread value not listed gives CAIRO_EXTEND_NONE, so the gradient is transparent beyond its
// ends.
cairo_extend_t Extend(int32_t spread) {
    switch (spread) {
    case XShade::kSpreadPad:
        return CAIRO_EXTEND_PAD;
    case XShade::kSpreadRepeat:
        return CAIRO_EXTEND_REPEAT;
    case XShade::kSpreadReflect:
        return CAIRO_EXTEND_REFLECT;
    default:
        return CAIRO_EXTEND_NONE;
    }
}

} // namespace

void XCairoDrawingContext::FillShade(const XShade &shade, const XMatrix &ctm, int32_t stroke, double alpha) {
    const CairoUse use(*this);
    if (!ApplyMatrix(ctm))
        return;
    XCairoPatternPtr pattern = CreateGradient(m_Cairo, shade);
    if (!pattern)
        return;
    const int32_t components = shade.ComponentCount();
    for (int32_t i = 0; i < shade.m_StopCount; ++i) {
        // A stop holds its position at [0], then `components` colour values, then its alpha at [1
        // + components].
        const double *stop = shade.Stop(i);
        // A stop with a non-finite position is skipped; finite positions outside [0, 1] are
        // clamped by UnitValue.
        if (!std::isfinite(stop[0]))
            continue;
        double rgb[3];
        ToDeviceRGB(shade.m_ColorSpace, std::span<const double>(stop + 1, static_cast<size_t>(components)),
                    rgb);
        // The stop's alpha and the caller's alpha multiply after each is clamped: 0.5 and 0.8 give
        // 0.4.
        cairo_pattern_add_color_stop_rgba(pattern.get(), UnitValue(stop[0]), rgb[0], rgb[1], rgb[2],
                                          UnitValue(stop[1 + components]) * UnitValue(alpha));
    }
    cairo_pattern_set_extend(pattern.get(), Extend(shade.m_Spread));
    cairo_set_source(m_Cairo, pattern.get());
    // A nonzero `stroke` hands drawing to StrokeWithClipMatrix with the stored stroke matrix;
    // otherwise cairo_paint covers everything inside the current clip.
    if (stroke)
        StrokeWithClipMatrix(m_HasStrokeMatrix, m_StrokeMatrix);
    else
        cairo_paint(m_Cairo);
}
