// Glyph masks through the font's glyph cache.
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XGlyphCache.h"
#include "font/XGlyphTransform.h"
#include "geometry/XStrokeState.h"
#include "raster/XAntiAliasingSettings.h"

#include <cmath>

namespace {

constexpr std::int32_t kMaxCachedGlyph = 0xFFFF;

} // namespace

XPixelMapPtr XFont::RenderGlyph(std::int32_t glyph, XMatrix &m) {
    // Glyph indices past 16 bits would share keys; no face format has them.
    if (m_Face == nullptr || glyph < 0 || glyph > kMaxCachedGlyph || !m.IsFinite() ||
        !(GlyphScale(m) <= kMaxMaskScale))
        return nullptr;
    const XGlyphCacheKey key = MakeGlyphCacheKey(glyph, m, DefaultAntiAliasingSettings()->coverageScale);

    XFontLocks::Hold hold(*m_Locks, XFontLocks::kGlyphCacheLock);
    if (m_GlyphCache == nullptr)
        m_GlyphCache = new XGlyphCache(m_Locks.get(), XFontLocks::kGlyphCacheLock);
    if (XPixelMap *cached = m_GlyphCache->Find(key)) {
        cached->Retain();
        return XPixelMapPtr(cached);
    }
    m.e = std::floor(m.e) + key[18] / 256.0;
    m.f = std::floor(m.f) + key[19] / 256.0;
    XPixelMapPtr map = RasterizeGlyph(glyph, m);
    if (map == nullptr || map->m_Width > kMaxCachedGlyphSide || map->m_Height > kMaxCachedGlyphSide)
        return map;
    const std::int32_t pixels = map->m_Width * map->m_Height;
    if (std::int64_t{pixels} + m_GlyphCache->m_TotalPixels > kMaxCachedPixels)
        m_GlyphCache->Clear();
    if (XPixelMap *stored = m_GlyphCache->Insert(key, map.get())) {
        stored->Retain();
        return XPixelMapPtr(stored);
    }
    map->Retain();
    m_GlyphCache->m_TotalPixels += pixels;
    return map;
}

XPixelMapPtr XFont::RenderStrokedGlyph(std::int32_t glyph, XMatrix &m, const XMatrix &ctm,
                                       const XStrokeState &state) {
    if (state.m_DashArray != nullptr && state.m_DashCount > 0)
        return nullptr;
    if (m_Face != nullptr)
        return RasterizeStrokedGlyph(glyph, m, ctm, state);
    return RenderGlyph(glyph, m);
}
