#include "font/XGlyphCache.h"

#include "pixmap/XPixelMap.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Truncated toward zero and held to the signed 32-bit range.
std::int32_t ToKeyValue(double value) {
    const double truncated = std::trunc(value);
    if (truncated <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (truncated >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(truncated);
}

unsigned char SubPixel(double value) {
    return static_cast<unsigned char>(std::trunc((value - std::floor(value)) * 256));
}

} // namespace

XGlyphCacheKey MakeGlyphCacheKey(std::int32_t glyph, const XMatrix &m, std::int32_t coverageScale) {
    XGlyphCacheKey key{};
    const std::int32_t scaled[] = {ToKeyValue(m.a * 65536), ToKeyValue(m.b * 65536), ToKeyValue(m.c * 65536),
                                   ToKeyValue(m.d * 65536)};
    std::memcpy(key.data(), scaled, sizeof scaled);
    const auto glyph16 = static_cast<std::uint16_t>(glyph);
    std::memcpy(key.data() + 16, &glyph16, sizeof glyph16);
    key[18] = SubPixel(m.e);
    key[19] = SubPixel(m.f);
    std::memcpy(key.data() + 20, &coverageScale, sizeof coverageScale);
    return key;
}

XGlyphCache::XGlyphCache(XFontLocks *locks, int lockIndex)
    : m_Map(kSlotCount, static_cast<int>(sizeof(XGlyphCacheKey)), locks, lockIndex), m_Locks(locks),
      m_LockIndex(lockIndex) {}

XGlyphCache::~XGlyphCache() {
    Clear();
}

XPixelMap *XGlyphCache::Find(const XGlyphCacheKey &key) const {
    return static_cast<XPixelMap *>(m_Map.Find(key.data()));
}

XPixelMap *XGlyphCache::Insert(const XGlyphCacheKey &key, XPixelMap *map) {
    return static_cast<XPixelMap *>(m_Map.Insert(key.data(), map));
}

void XGlyphCache::Clear() {
    for (int i = 0; i < m_Map.SlotCount(); ++i)
        if (auto *map = static_cast<XPixelMap *>(m_Map.GetSlotValue(i)))
            map->Release();
    m_Map.Clear();
    m_TotalPixels = 0;
}

void XGlyphCache::Release() {
    if (m_RefCount-- == 1)
        delete this;
}
