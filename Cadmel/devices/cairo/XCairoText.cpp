/*
 * Fills, strokes and clips text runs through cairo. Each call applies the ctm with ApplyMatrix,
 * then either takes the outline route (DrawsAsOutlines and AppendGlyphOutlines) or builds a scaled
 * font. For a scaled font, GetFontFace caches one cairo FreeType face per XFont, GlyphMatrix and
 * the ctm with m_CellScale give its font and device matrices, and RunGlyphs keeps the glyphs cairo
 * can take. A glyph whose id is outside the face or whose position is outside cairo's range is
 * dropped rather than failing the whole run.
 */
#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "font/XFont.h"
#include "font/XFreeTypeFace.h"
#include "font/XText.h"

#include <cairo-ft.h>

#include <cmath>

namespace {

// Shear of simulated italics, as a multiple of the font size.
constexpr double kItalicShear = -0.342;

// The key under which a cairo face keeps the FreeType face it was made from.
const cairo_user_data_key_t kFreeTypeFaceKey{};

// Runs when cairo lets go of a face: after its last scaled font, which may outlive the device.
extern "C" void ReleaseFreeTypeFace(void *face) {
    // Runs when cairo lets go of the user data set at GetFontFace, which deletes the FreeType face
    // passed to cairo there.
    delete static_cast<XFreeTypeFace *>(face);
}

} // namespace

cairo_font_face_t *XCairoDrawingContext::GetFontFace(XFont *font) {
    if (!font)
        return nullptr;
    // A cached face is returned as is; the cache holds the reference made by creation.
    if (const auto found = m_FontFaces.find(font); found != m_FontFaces.end())
        return found->second;
    std::unique_ptr<XFreeTypeFace> freeTypeFace = font->NewFace();
    if (!freeTypeFace)
        return nullptr;
    cairo_font_face_t *face = cairo_ft_font_face_create_for_ft_face(freeTypeFace->Get(), 0);
    // cairo signals failure with an error face rather than null, so the status is checked and that
    // face destroyed.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    if (cairo_font_face_set_user_data(face, &kFreeTypeFaceKey, freeTypeFace.get(), ReleaseFreeTypeFace) !=
        CAIRO_STATUS_SUCCESS) {
        // On either failure `freeTypeFace` still owns the FreeType face and deletes it on return.
        cairo_font_face_destroy(face);
        return nullptr;
    }
    // Ownership passes to cairo only after the user data is attached, so the FreeType face is
    // never freed twice.
    freeTypeFace.release();
    // The font stays alive while its face is cached, so that its address cannot name another font.
    font->Retain();
    m_FontFaces.emplace(font, face);
    return face;
}

XMatrix XCairoDrawingContext::GlyphMatrix(const XText &run) {
    // Glyphs are placed by their own positions, so the text matrix's translation is left out.
    XMatrix matrix = run.m_TextMatrix;
    matrix.e = matrix.f = 0;
    if (run.m_Font && run.m_Font->FakeItalic())
        matrix.c = kItalicShear * run.m_FontSize;
    return matrix;
}

XCairoScaledFontPtr XCairoDrawingContext::MakeScaledFont(const XText &run, const XMatrix &ctm) {
    cairo_font_face_t *face = GetFontFace(run.m_Font);
    if (!face)
        return nullptr;
    cairo_matrix_t font, device;
    // If either matrix falls outside cairo's range, no scaled font is made and the run draws
    // nothing.
    if (!ToCairoMatrix(GlyphMatrix(run), font) || !ToCairoMatrix(XMatrix(ctm, m_CellScale), device))
        return nullptr;
    XCairoFontOptionsPtr options(cairo_font_options_create());
    // The scaled font takes the context's current font options.
    cairo_get_font_options(m_Cairo, options.get());
    XCairoScaledFontPtr scaled(cairo_scaled_font_create(face, &font, &device, options.get()));
    // On an error status the deleter drops the error font while null is returned.
    if (cairo_scaled_font_status(scaled.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return scaled;
}

std::vector<cairo_glyph_t> XCairoDrawingContext::RunGlyphs(const XText &run, bool positiveOnly) const {
    std::vector<cairo_glyph_t> glyphs;
    const FT_Face face = run.m_Font ? run.m_Font->Face() : nullptr;
    const int64_t glyphCount = face ? face->num_glyphs : 0;
    const XTextItem *items = run.GetItems();
    glyphs.reserve(static_cast<size_t>(run.GetCount()));
    for (int32_t i = 0; i < run.GetCount(); ++i) {
        const XTextItem &item = items[i];
        // `positiveOnly` also drops glyph 0. A run without a font face has a glyph count of 0, so
        // all of its glyphs are dropped.
        if (item.glyph < (positiveOnly ? 1 : 0) || item.glyph >= glyphCount ||
            !IsCairoSurfacePoint(m_Cairo, item.x, item.y))
            continue;
        glyphs.push_back({static_cast<unsigned long>(item.glyph), item.x, item.y});
    }
    return glyphs;
}

bool XCairoDrawingContext::AppendRunPath(const XText &run, const XMatrix &ctm, bool positiveOnly) {
    if (DrawsAsOutlines(run, ctm))
        return AppendGlyphOutlines(run, positiveOnly);
    // The path is cleared first, so a run that yields nothing leaves an empty path rather than
    // earlier geometry.
    cairo_new_path(m_Cairo);
    XCairoScaledFontPtr font = MakeScaledFont(run, ctm);
    const std::vector<cairo_glyph_t> glyphs = RunGlyphs(run, positiveOnly);
    if (!font || glyphs.empty())
        return false;
    cairo_set_scaled_font(m_Cairo, font.get());
    cairo_glyph_path(m_Cairo, glyphs.data(), static_cast<int>(glyphs.size()));
    return true;
}

void XCairoDrawingContext::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                                    std::span<const double> color, double alpha) {
    const CairoUse use(*this);
    if (!ApplyMatrix(ctm))
        return;
    if (DrawsAsOutlines(run, ctm)) {
        if (!AppendGlyphOutlines(run, false))
            return;
        SetSourceColor(colorSpace, color, alpha);
        cairo_fill(m_Cairo);
        return;
    }
    XCairoScaledFontPtr font = MakeScaledFont(run, ctm);
    if (!font)
        return;
    const std::vector<cairo_glyph_t> glyphs = RunGlyphs(run, false);
    if (glyphs.empty())
        return;
    SetSourceColor(colorSpace, color, alpha);
    cairo_set_scaled_font(m_Cairo, font.get());
    // The source colour is set only after a font and at least one glyph exist, so a failed run
    // changes no source.
    cairo_show_glyphs(m_Cairo, glyphs.data(), static_cast<int>(glyphs.size()));
}

void XCairoDrawingContext::StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                                      const XColorSpace &colorSpace, std::span<const double> color,
                                      double alpha) {
    const CairoUse use(*this);
    // Stroking asks for positive glyph ids only, so glyph 0 is never outlined.
    if (!ApplyMatrix(ctm) || !AppendRunPath(run, ctm, true))
        return;
    SetSourceColor(colorSpace, color, alpha);
    SetStrokeParameters(stroke, ctm, false);
    cairo_stroke(m_Cairo);
}

void XCairoDrawingContext::ClipText(const XText &run, const XMatrix &ctm, int32_t) {
    const CairoUse use(*this);
    // The state is saved before clipping so that a later restore undoes the clip. On failure
    // ClipToNothing is called instead of leaving the clip unchanged.
    SaveState();
    if (!ApplyMatrix(ctm) || !AppendRunPath(run, ctm, false)) {
        ClipToNothing();
        return;
    }
    // The glyph path is kept after clipping.
    cairo_clip_preserve(m_Cairo);
}

void XCairoDrawingContext::ClipStrokeText(const XText &, const XStrokeState &, const XMatrix &) {
    const CairoUse use(*this);
    // Only the state is saved here and no clip is added, so a later restore still pairs with this
    // call as it does with ClipText.
    SaveState();
}

void XCairoDrawingContext::IgnoreText(const XText &, const XMatrix &) {}
