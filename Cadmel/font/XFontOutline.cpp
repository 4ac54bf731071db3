// Glyph outlines as paths, for glyphs drawn by filling or dashed stroking instead of as masks.
#include "XException.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XGlyphTransform.h"

#include FT_OUTLINE_H

namespace {

constexpr float kOutlineItalicShear = 0.36397f;
constexpr float kOutlineBoldWidth = 0.02f;

// Feeds FreeType's outline walk into a path, each 26.6 point moved by the matrix translation.
struct OutlineSink {
    XPath *path;
    double e;
    double f;
    double x = 0;
    double y = 0;

    void Map(const FT_Vector *point, double &outX, double &outY) const {
        outX = static_cast<float>(point->x) / 64.0f + e;
        outY = static_cast<float>(point->y) / 64.0f + f;
    }
};

int MoveTo(const FT_Vector *to, void *user) {
    auto &sink = *static_cast<OutlineSink *>(user);
    sink.Map(to, sink.x, sink.y);
    sink.path->MoveTo(sink.x, sink.y);
    return 0;
}

int LineTo(const FT_Vector *to, void *user) {
    auto &sink = *static_cast<OutlineSink *>(user);
    sink.Map(to, sink.x, sink.y);
    sink.path->LineTo(sink.x, sink.y);
    return 0;
}

// A quadratic segment as the cubic with the same curve.
int ConicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
    auto &sink = *static_cast<OutlineSink *>(user);
    double qx, qy, px, py;
    sink.Map(control, qx, qy);
    sink.Map(to, px, py);
    sink.path->CurveTo((sink.x + 2 * qx) / 3, (sink.y + 2 * qy) / 3, (2 * qx + px) / 3, (2 * qy + py) / 3, px,
                       py);
    sink.x = px;
    sink.y = py;
    return 0;
}

int CubicTo(const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to, void *user) {
    auto &sink = *static_cast<OutlineSink *>(user);
    double x1, y1, x2, y2;
    sink.Map(control1, x1, y1);
    sink.Map(control2, x2, y2);
    sink.Map(to, sink.x, sink.y);
    sink.path->CurveTo(x1, y1, x2, y2, sink.x, sink.y);
    return 0;
}

} // namespace

std::unique_ptr<XPath> XFont::DecomposeGlyphOutline(std::int32_t glyph, const XMatrix &m) {
    if (m_Face == nullptr || glyph < 0)
        return nullptr;
    XMatrix prepared = PrepareGlyphMatrix(glyph, m, kOutlineItalicShear);
    prepared.e = 0;
    prepared.f = 0;
    XFontLocks::Hold hold(*m_Locks, XFontLocks::kFreeTypeLock);
    const FT_Face face = Face();
    if (!SetGlyphTransform(face, prepared) ||
        FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kGlyphOutlineLoadFlags) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Outline &outline = face->glyph->outline;
    if (m_FakeBold)
        EmboldenGlyphOutline(outline, GlyphScale(m) * kOutlineBoldWidth);
    try {
        auto path = std::make_unique<XPath>();
        OutlineSink sink{path.get(), m.e, m.f, m.e, m.f};
        path->MoveTo(m.e, m.f);
        const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        if (FT_Outline_Decompose(&outline, &funcs, &sink) != 0)
            return nullptr;
        path->ClosePath();
        return path;
    } catch (const XException &) {
        return nullptr;
    }
}

std::unique_ptr<XPath> XFont::OutlineGlyph(std::int32_t glyph, const XMatrix &m) {
    if (m_Face == nullptr)
        return nullptr;
    return DecomposeGlyphOutline(glyph, m);
}
