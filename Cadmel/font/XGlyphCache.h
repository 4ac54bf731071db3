// Rendered glyph masks of one font, kept between calls under a 24-byte key of matrix, glyph, sub-pixel
// position and coverage scale. Callers hold the glyph-cache lock of the font's lock record around every
// call.
#pragma once

#include "font/XHashMap.h"
#include "geometry/XMatrix.h"

#include <array>
#include <cstdint>

class XFontLocks;
class XPixelMap;

// Bytes 0-15 a, b, c, d times 65536 (signed 32-bit, truncated), 16-17 the glyph, 18-19 the sub-pixel
// offsets of e and f in 1/256 pixel, 20-23 the coverage scale, all native byte order.
using XGlyphCacheKey = std::array<unsigned char, 24>;

// The key of `glyph` (0 to 65535) under `m`, whose values must be finite.
XGlyphCacheKey MakeGlyphCacheKey(std::int32_t glyph, const XMatrix &m, std::int32_t coverageScale);

class XGlyphCache {
public:
    static constexpr int kSlotCount = 509;

    // An empty cache whose hash map uses lock `lockIndex` of `locks`; one reference.
    XGlyphCache(XFontLocks *locks, int lockIndex);
    XGlyphCache(const XGlyphCache &) = delete;
    XGlyphCache &operator=(const XGlyphCache &) = delete;

    // The map stored under `key` (no reference added), or null.
    XPixelMap *Find(const XGlyphCacheKey &key) const;
    // Stores `map` under `key` and returns null, or returns the map already stored there and stores
    // nothing. The cache takes no reference itself.
    XPixelMap *Insert(const XGlyphCacheKey &key, XPixelMap *map);
    // Releases every stored map; the total becomes 0.
    void Clear();
    void Release();

    int EntryCount() const { return m_Map.EntryCount(); }

    XHashMap m_Map;
    // Width x height summed over the stored maps.
    std::int32_t m_TotalPixels = 0;
    std::int32_t m_RefCount = 1;
    XFontLocks *m_Locks = nullptr;
    std::int32_t m_LockIndex = 0;

private:
    ~XGlyphCache();
};
