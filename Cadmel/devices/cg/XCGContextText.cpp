#include "cg/XCGContext.h"

#include "cairo/XCairoGlyphOutline.h"
#include "cairo/XCairoSupport.h"
#include "cg/XCGFont.h"

#include <algorithm>
#include <cmath>
#include <vector>

void XCGContext::SetFont(std::shared_ptr<XCGFont> font) {
    m_State.font = std::move(font);
}

void XCGContext::SetFontSize(double size) {
    m_State.fontSize = std::isfinite(size) ? size : 0;
}

void XCGContext::SetTextMatrix(const XMatrix &m) {
    m_TextMatrix = m;
}

void XCGContext::SetTextDrawingMode(XCGTextDrawingMode mode) {
    m_State.textMode = mode;
}

std::vector<cairo_glyph_t> XCGContext::PlaceGlyphs(std::span<const uint32_t> glyphs,
                                                   std::span<const XPoint> positions) const {
    std::vector<cairo_glyph_t> placed;
    const FT_Face face = m_State.font ? m_State.font->Face() : nullptr;
    if (!face)
        return placed;
    const size_t count = std::min(glyphs.size(), positions.size());
    placed.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (glyphs[i] >= static_cast<uint64_t>(face->num_glyphs) ||
            !IsCairoSurfacePoint(m_Cairo, positions[i].x, positions[i].y))
            continue;
        placed.push_back({glyphs[i], positions[i].x, positions[i].y});
    }
    return placed;
}

bool XCGContext::AppendGlyphPath(const std::vector<cairo_glyph_t> &placed, bool &useFontFace) {
    cairo_new_path(m_Cairo);
    useFontFace = false;
    const XCGFont *font = m_State.font.get();
    const FT_Face face = font ? font->Face() : nullptr;
    if (!face || face->units_per_EM == 0 || placed.empty())
        return false;
    // Em space (y up) to user space, without translation.
    XMatrix em(XMatrix::Scale(m_State.fontSize, m_State.fontSize), m_TextMatrix);
    em.e = em.f = 0;
    cairo_matrix_t fontMatrix, device;
    cairo_get_matrix(m_Cairo, &device);
    const XMatrix toDevice(em, XMatrix(device.xx, device.yx, device.xy, device.yy, 0, 0));
    // cairo's glyph space points down.
    const XMatrix cairoGlyphs(XMatrix::Scale(1, -1), em);
    useFontFace = font->Embeddable() && ToCairoMatrix(cairoGlyphs, fontMatrix) &&
                  std::hypot(toDevice.a, toDevice.b) <= kLargestCairoTextScale &&
                  std::hypot(toDevice.c, toDevice.d) <= kLargestCairoTextScale;

    if (useFontFace) {
        cairo_set_font_face(m_Cairo, font->CairoFace());
        cairo_set_font_matrix(m_Cairo, &fontMatrix);
        cairo_glyph_path(m_Cairo, placed.data(), static_cast<int>(placed.size()));
        return true;
    }
    const double unit = 1.0 / face->units_per_EM;
    const XMatrix glyphSpace(XMatrix::Scale(unit, unit), em);
    for (const cairo_glyph_t &glyph : placed)
        if (!AppendCairoGlyphOutline(m_Cairo, face, glyph.index,
                                     XMatrix(glyphSpace, XMatrix::Translate(glyph.x, glyph.y)))) {
            cairo_new_path(m_Cairo);
            return false;
        }
    return true;
}

void XCGContext::ShowGlyphsAtPositions(std::span<const uint32_t> glyphs, std::span<const XPoint> positions) {
    const XCGTextDrawingMode mode = m_State.textMode;
    const bool clip = mode == XCGTextDrawingMode::Clip || mode == XCGTextDrawingMode::StrokeClip;
    bool useFontFace = false;
    const std::vector<cairo_glyph_t> placed = PlaceGlyphs(glyphs, positions);
    if (!AppendGlyphPath(placed, useFontFace)) {
        if (clip) {
            m_PathUsable = false;
            ClipToPath(false);
        }
        return;
    }
    m_PathUsable = true;
    m_PathIsStroke = false;
    if (mode == XCGTextDrawingMode::Fill && useFontFace) {
        // Filled glyphs stay text in the output.
        cairo_new_path(m_Cairo);
        PaintThroughClip([&] {
            const double *c = m_State.fill;
            if (m_State.alpha < 1)
                cairo_push_group(m_Cairo);
            cairo_set_source_rgba(m_Cairo, c[0], c[1], c[2], c[3]);
            cairo_show_glyphs(m_Cairo, placed.data(), static_cast<int>(placed.size()));
            if (m_State.alpha < 1) {
                cairo_pop_group_to_source(m_Cairo);
                cairo_paint_with_alpha(m_Cairo, m_State.alpha);
            }
        });
        return;
    }
    if (mode == XCGTextDrawingMode::Fill) {
        DrawPath(XCGPathDrawingMode::Fill);
        return;
    }
    if (mode == XCGTextDrawingMode::Stroke || mode == XCGTextDrawingMode::StrokeClip) {
        XCairoPathPtr shapes(cairo_copy_path(m_Cairo));
        DrawPath(XCGPathDrawingMode::Stroke);
        if (mode == XCGTextDrawingMode::Stroke)
            return;
        if (shapes->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(m_Cairo, shapes.get());
    }
    ClipToPath(false);
}
