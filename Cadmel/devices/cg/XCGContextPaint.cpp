#include "cg/XCGContext.h"

#include "cairo/XCairoSupport.h"
#include "cg/XCGGradient.h"
#include "cg/XCGImage.h"
#include "cg/XCGLayer.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XSampleMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

cairo_extend_t CairoExtend(XCGGradientExtend extend) {
    switch (extend) {
    case XCGGradientExtend::Pad:
        return CAIRO_EXTEND_PAD;
    case XCGGradientExtend::Repeat:
        return CAIRO_EXTEND_REPEAT;
    case XCGGradientExtend::Reflect:
        return CAIRO_EXTEND_REFLECT;
    default:
        return CAIRO_EXTEND_NONE;
    }
}

// The layer's recording placed with its bottom-left corner at `point` of the user space of `cairo`.
XCairoPatternPtr LayerSource(cairo_t *cairo, const XCGLayer &layer, XPoint point) {
    XCairoPatternPtr source(cairo_pattern_create_for_surface(layer.Surface()));
    cairo_matrix_t matrix;
    if (cairo_pattern_status(source.get()) != CAIRO_STATUS_SUCCESS ||
        !ToCairoPatternMatrix(cairo, XMatrix(1, 0, 0, -1, -point.x, point.y + layer.Height()), matrix))
        return nullptr;
    cairo_pattern_set_matrix(source.get(), &matrix);
    return source;
}

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};

// The key under which an image surface keeps its pixels: the PDF surface may read them after the drawing
// call, as long as it holds the surface.
const cairo_user_data_key_t kPixelsKey{};

} // namespace

void XCGContext::PaintGradient(cairo_pattern_t *pattern, const XCGGradient &gradient,
                               XCGGradientExtend extend) {
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
        return;
    for (const XCGGradient::Stop &stop : gradient.Stops())
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.r, stop.g, stop.b, stop.a);
    cairo_pattern_set_extend(pattern, CairoExtend(extend));
    FillWithSource(pattern, false, false);
}

void XCGContext::DrawLinearGradient(const XCGGradient &gradient, XPoint start, XPoint end,
                                    XCGGradientExtend extend) {
    if (!IsCairoSurfacePoint(m_Cairo, start.x, start.y) || !IsCairoSurfacePoint(m_Cairo, end.x, end.y))
        return;
    XCairoPatternPtr pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    PaintGradient(pattern.get(), gradient, extend);
}

void XCGContext::DrawRadialGradient(const XCGGradient &gradient, XPoint startCenter, double startRadius,
                                    XPoint endCenter, double endRadius, XCGGradientExtend extend) {
    if (!IsCairoSurfacePoint(m_Cairo, startCenter.x, startCenter.y) ||
        !IsCairoSurfacePoint(m_Cairo, endCenter.x, endCenter.y) || !IsCairoValue(startRadius) ||
        !IsCairoValue(endRadius))
        return;
    XCairoPatternPtr pattern(cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius,
                                                         endCenter.x, endCenter.y, endRadius));
    PaintGradient(pattern.get(), gradient, extend);
}

bool XCGContext::DrawImage(const XRect &rect, const XCGImage &image) {
    const int32_t width = image.width;
    const int32_t height = image.height;
    if (width <= 0 || height <= 0 || !image.pixels || image.bytesPerRow < int64_t{width} * 4 ||
        !(rect.Width() > 0 && rect.Height() > 0))
        return true;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0)
        return true;
    if (int64_t{stride} * height > kPixelBudgetMaxBytes)
        return false;
    std::unique_ptr<uint8_t, FreeDeleter> pixels(
        XAllocateSampleBytes(static_cast<size_t>(stride) * static_cast<size_t>(height), false));
    if (!pixels)
        return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *in = image.pixels + y * image.bytesPerRow;
        uint8_t *out = pixels.get() + int64_t{y} * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *p = in + x * 4;
            const uint8_t a = p[3];
            // A colour sample never exceeds its alpha in premultiplied form.
            const uint32_t word = uint32_t{a} << 24 | uint32_t{std::min(p[0], a)} << 16 |
                                  uint32_t{std::min(p[1], a)} << 8 | uint32_t{std::min(p[2], a)};
            std::memcpy(out + x * 4, &word, 4);
        }
    }
    XCairoSurfacePtr surface(
        cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_ARGB32, width, height, stride));
    // cairo fails to make a surface of a valid size only for want of memory.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface.get(), &kPixelsKey, pixels.get(), XCairoFreeBuffer) !=
            CAIRO_STATUS_SUCCESS)
        return false;
    pixels.release();
    XCairoPatternPtr source(cairo_pattern_create_for_surface(surface.get()));
    // User space to pixels: the rectangle's top-left corner is the first pixel's.
    const XMatrix toPixels(XMatrix(1, 0, 0, -1, -rect.x1, rect.y2),
                           XMatrix::Scale(width / rect.Width(), height / rect.Height()));
    cairo_matrix_t matrix;
    if (cairo_pattern_status(source.get()) != CAIRO_STATUS_SUCCESS ||
        !ToCairoPatternMatrix(m_Cairo, toPixels, matrix))
        return true;
    cairo_pattern_set_matrix(source.get(), &matrix);
    cairo_pattern_set_filter(source.get(), image.interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(source.get(), CAIRO_EXTEND_NONE);
    FillWithSource(source.get(), false, false);
    // The context lets go of the image before this function does, which then drops its last reference
    // (XCairoSurfaceRelease.h).
    cairo_set_source_rgb(m_Cairo, 0, 0, 0);
    return true;
}

void XCGContext::DrawLayerAtPoint(const XCGLayer &layer, XPoint point) {
    if (XCairoPatternPtr source = LayerSource(m_Cairo, layer, point))
        FillWithSource(source.get(), false, false);
}

void XCGContext::BeginTransparencyLayer() {
    m_Saved.push_back(m_State);
    m_Frames.push_back(Frame::kGroup);
    cairo_push_group(m_Cairo);
    m_State.alpha = 1;
    m_State.strokeClip.reset();
}

void XCGContext::EndTransparencyLayer(const XCGLayer *mask, XPoint maskPoint) {
    bool hasGroup = false;
    for (Frame frame : m_Frames)
        hasGroup = hasGroup || frame == Frame::kGroup;
    if (!hasGroup)
        return;
    while (m_Frames.back() == Frame::kState)
        RestoreGState();
    m_Frames.pop_back();
    m_State = std::move(m_Saved.back());
    m_Saved.pop_back();
    XCairoPatternPtr content(cairo_pop_group(m_Cairo));
    if (cairo_pattern_status(content.get()) != CAIRO_STATUS_SUCCESS)
        return;
    if (!mask) {
        FillWithSource(content.get(), false, false);
        return;
    }
    XCairoPatternPtr maskSource = LayerSource(m_Cairo, *mask, maskPoint);
    if (!maskSource)
        return;
    PaintThroughClip([&] {
        cairo_set_source(m_Cairo, content.get());
        if (m_State.alpha >= 1) {
            cairo_mask(m_Cairo, maskSource.get());
            return;
        }
        cairo_push_group(m_Cairo);
        cairo_mask(m_Cairo, maskSource.get());
        cairo_pop_group_to_source(m_Cairo);
        cairo_paint_with_alpha(m_Cairo, m_State.alpha);
    });
}
