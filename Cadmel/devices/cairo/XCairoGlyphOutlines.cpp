#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoGlyphOutline.h"
#include "cairo/XCairoSupport.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>

namespace {

constexpr FT_Int32 kOutlineLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Receives one glyph outline in font units and appends it to the cairo path in user space.
struct OutlineSink {
    cairo_t *cairo;
    XMatrix toUser;
    FT_Vector last{};
    bool usable = true;

    // The user-space position of a point in font units; false when cairo must not get it.
    bool Map(const FT_Vector &p, double &x, double &y) {
        const auto fx = static_cast<double>(p.x), fy = static_cast<double>(p.y);
        x = toUser.a * fx + toUser.c * fy + toUser.e;
        y = toUser.b * fx + toUser.d * fy + toUser.f;
        usable = usable && IsCairoSurfacePoint(cairo, x, y);
        return usable;
    }
};

OutlineSink &Sink(void *user) {
    return *static_cast<OutlineSink *>(user);
}

extern "C" int OutlineMoveTo(const FT_Vector *to, void *user) {
    OutlineSink &sink = Sink(user);
    double x, y;
    if (!sink.Map(*to, x, y))
        return 1;
    cairo_close_path(sink.cairo);
    cairo_move_to(sink.cairo, x, y);
    sink.last = *to;
    return 0;
}

extern "C" int OutlineLineTo(const FT_Vector *to, void *user) {
    OutlineSink &sink = Sink(user);
    double x, y;
    if (!sink.Map(*to, x, y))
        return 1;
    cairo_line_to(sink.cairo, x, y);
    sink.last = *to;
    return 0;
}

extern "C" int OutlineCubicTo(const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to,
                              void *user) {
    OutlineSink &sink = Sink(user);
    double x1, y1, x2, y2, x3, y3;
    if (!sink.Map(*control1, x1, y1) || !sink.Map(*control2, x2, y2) || !sink.Map(*to, x3, y3))
        return 1;
    cairo_curve_to(sink.cairo, x1, y1, x2, y2, x3, y3);
    sink.last = *to;
    return 0;
}

// A quadratic segment as the cubic that draws it.
extern "C" int OutlineConicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
    const FT_Vector &from = Sink(user).last;
    const FT_Vector control1{from.x + 2 * (control->x - from.x) / 3, from.y + 2 * (control->y - from.y) / 3};
    const FT_Vector control2{to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
    return OutlineCubicTo(&control1, &control2, to, user);
}

constexpr FT_Outline_Funcs kOutlineFuncs{OutlineMoveTo, OutlineLineTo, OutlineConicTo, OutlineCubicTo, 0, 0};

} // namespace

bool AppendCairoGlyphOutline(cairo_t *cairo, FT_Face face, unsigned long glyph, const XMatrix &toUser) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kOutlineLoadFlags) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    OutlineSink sink{cairo, toUser};
    FT_Outline_Decompose(&face->glyph->outline, &kOutlineFuncs, &sink);
    if (!sink.usable)
        return false;
    cairo_close_path(cairo);
    return true;
}

bool XCairoDrawingContext::DrawsAsOutlines(const XText &run, const XMatrix &ctm) {
    if (run.m_Font && !run.m_Font->CanEmbed())
        return true;
    const XMatrix device(GlyphMatrix(run), ctm);
    return !(std::hypot(device.a, device.b) <= kLargestCairoTextScale &&
             std::hypot(device.c, device.d) <= kLargestCairoTextScale);
}

bool XCairoDrawingContext::AppendGlyphOutlines(const XText &run, bool positiveOnly) {
    cairo_new_path(m_Cairo);
    const FT_Face face = run.m_Font ? run.m_Font->Face() : nullptr;
    if (!face || face->units_per_EM == 0)
        return false;
    const double unit = 1.0 / face->units_per_EM;
    const XMatrix glyphSpace(XMatrix::Scale(unit, -unit), GlyphMatrix(run));
    const std::vector<cairo_glyph_t> glyphs = RunGlyphs(run, positiveOnly);
    XFontLocks::Hold hold(*run.m_Font->Locks(), XFontLocks::kFaceLock);
    for (const cairo_glyph_t &glyph : glyphs) {
        if (!AppendCairoGlyphOutline(m_Cairo, face, glyph.index,
                                     XMatrix(glyphSpace, XMatrix::Translate(glyph.x, glyph.y)))) {
            cairo_new_path(m_Cairo);
            return false;
        }
    }
    cairo_set_fill_rule(m_Cairo, CAIRO_FILL_RULE_WINDING);
    return true;
}
