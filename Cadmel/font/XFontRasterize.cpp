// Glyph masks rendered by FreeType: filled and stroked.
#include "XException.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XGlyphTransform.h"
#include "geometry/XStrokeState.h"
#include "raster/XAntiAliasingSettings.h"

#include FT_GLYPH_H
#include FT_STROKER_H

#include <cmath>

namespace {

// Simulated italic shear for masks, and the bold widening as a fraction of the matrix scale.
constexpr float kMaskItalicShear = 0.3f;
constexpr float kStrokeItalicShear = 0.36397f;
constexpr float kMaskBoldWidth = 0.04f;

constexpr FT_Int32 kHintedLoadFlags = FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kMonoLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;

bool AntiAliased() {
    return DefaultAntiAliasingSettings()->level > 0;
}

// For mono rendering the glyph is grid-fitted at the origin: the size is the matrix scale k and the
// transform the matrix divided by k, without translation.
bool SetMonoTransform(FT_Face face, const XMatrix &m) {
    const double k = GlyphScale(m);
    const double size = std::trunc(64 * k);
    if (!(k > 0) || !(size >= 1 && size < 2147483648.0))
        return false;
    const double values[] = {m.a / k, m.c / k, m.b / k, m.d / k};
    FT_Fixed fixed[4];
    for (int i = 0; i < 4; ++i) {
        const double scaled = values[i] * 65536;
        if (!(std::fabs(scaled) < 2147483648.0))
            return false;
        fixed[i] = static_cast<FT_Fixed>(scaled);
    }
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(size), static_cast<FT_F26Dot6>(size), kGlyphResolution,
                         kGlyphResolution) != 0)
        return false;
    FT_Matrix matrix{fixed[0], fixed[1], fixed[2], fixed[3]};
    FT_Vector delta{0, 0};
    FT_Set_Transform(face, &matrix, &delta);
    return true;
}

FT_Stroker_LineJoin StrokerJoin(int join) {
    switch (join) {
    case XStrokeState::kJoinRound:
        return FT_STROKER_LINEJOIN_ROUND;
    case XStrokeState::kJoinBevel:
        return FT_STROKER_LINEJOIN_BEVEL;
    case XStrokeState::kJoinMiterClipped:
        return FT_STROKER_LINEJOIN_MITER_FIXED;
    default:
        return FT_STROKER_LINEJOIN_MITER_VARIABLE;
    }
}

// 16.16 or 26.6 value truncated toward zero; false outside FreeType's range.
bool ToFixed(double value, FT_Fixed &out) {
    if (!(std::fabs(value) < 2147483648.0))
        return false;
    out = static_cast<FT_Fixed>(value);
    return true;
}

// Frees a FreeType glyph object on every way out.
struct GlyphHolder {
    FT_Glyph glyph = nullptr;
    ~GlyphHolder() {
        if (glyph != nullptr)
            FT_Done_Glyph(glyph);
    }
};

struct StrokerHolder {
    FT_Stroker stroker = nullptr;
    ~StrokerHolder() {
        if (stroker != nullptr)
            FT_Stroker_Done(stroker);
    }
};

} // namespace

XPixelMapPtr XFont::RasterizeGlyph(std::int32_t glyph, const XMatrix &m) {
    if (m_Face == nullptr || glyph < 0)
        return nullptr;
    const XMatrix prepared = PrepareGlyphMatrix(glyph, m, kMaskItalicShear);
    const bool antiAliased = AntiAliased();
    XFontLocks::Hold hold(*m_Locks, XFontLocks::kFreeTypeLock);
    const FT_Face face = Face();
    if (!(antiAliased ? SetGlyphTransform(face, prepared) : SetMonoTransform(face, prepared)))
        return nullptr;
    const FT_Int32 flags = !antiAliased ? kMonoLoadFlags
                           : m_Hinting  ? kHintedLoadFlags
                                        : kGlyphOutlineLoadFlags;
    const auto index = static_cast<FT_UInt>(glyph);
    if (FT_Load_Glyph(face, index, flags) != 0 && FT_Load_Glyph(face, index, kGlyphOutlineLoadFlags) != 0)
        return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    if (m_FakeBold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        EmboldenGlyphOutline(slot->outline, GlyphScale(prepared) * kMaskBoldWidth);
    if (FT_Render_Glyph(slot, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return nullptr;
    return XPixelMapPtr(XPixelMap::CreateFromGlyphBitmap(slot->bitmap_left, slot->bitmap_top, slot->bitmap));
}

XPixelMapPtr XFont::RasterizeStrokedGlyph(std::int32_t glyph, const XMatrix &m, const XMatrix &ctm,
                                          const XStrokeState &state) {
    if (m_Face == nullptr || glyph < 0)
        return nullptr;
    const double deviceScale = GlyphScale(ctm);
    const XMatrix prepared = PrepareGlyphMatrix(glyph, m, kStrokeItalicShear);
    FT_Fixed radius = 0;
    FT_Fixed miterLimit = 0;
    if (!ToFixed(deviceScale * state.m_LineWidth * 64 * 0.5, radius) ||
        !ToFixed(state.m_MiterLimit * 65536, miterLimit))
        return nullptr;
    const bool antiAliased = AntiAliased();

    XFontLocks::Hold hold(*m_Locks, XFontLocks::kFreeTypeLock);
    const FT_Face face = Face();
    if (!SetGlyphTransform(face, prepared) ||
        FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kGlyphOutlineLoadFlags) != 0)
        return nullptr;
    StrokerHolder stroker;
    if (FT_Stroker_New(face->glyph->library, &stroker.stroker) != 0)
        return nullptr;
    FT_Stroker_Set(stroker.stroker, radius, static_cast<FT_Stroker_LineCap>(state.m_StartCap),
                   StrokerJoin(state.m_LineJoin), miterLimit);
    GlyphHolder holder;
    if (FT_Get_Glyph(face->glyph, &holder.glyph) != 0)
        return nullptr;
    // Both calls replace the glyph, destroying the one they were given.
    if (FT_Glyph_Stroke(&holder.glyph, stroker.stroker, 1) != 0 ||
        FT_Glyph_To_Bitmap(&holder.glyph, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr,
                           1) != 0)
        return nullptr;
    const auto *bitmap = reinterpret_cast<FT_BitmapGlyph>(holder.glyph);
    return XPixelMapPtr(XPixelMap::CreateFromGlyphBitmap(bitmap->left, bitmap->top, bitmap->bitmap));
}
