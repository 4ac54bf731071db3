#include "pixmap/XPixelMap.h"

#include "XAssert.h"
#include "raster/XSpanCompositors.h"

namespace {

bool HasArea(const XIntRect &r) {
    return !r.IsEmpty() && !r.IsInfinite() && r.x2 > r.x1 && r.y2 > r.y1;
}

} // namespace

void XPixelMap::Paint(XPixelMap *dst, int alpha) const {
    XIntRect rect = GetBounds();
    PaintWithRect(dst, alpha, rect);
}

void XPixelMap::PaintWithRect(XPixelMap *dst, int alpha, XIntRect &rect) const {
    XASSERT(dst->m_Channels == m_Channels);
    rect = XIntRect::Intersect(XIntRect::Intersect(rect, dst->GetBounds()), GetBounds());
    if (!HasArea(rect))
        return;
    const int32_t count = rect.x2 - rect.x1;
    for (int32_t y = rect.y1; y < rect.y2; ++y)
        PaintSpan(dst->PixelAt(rect.x1, y), PixelAt(rect.x1, y), m_Channels, count, alpha);
}

void XPixelMap::PaintWithMask(XPixelMap *dst, const XPixelMap *mask) const {
    XASSERT(dst->m_Channels == m_Channels);
    XASSERT(mask->m_Channels == 1);
    const XIntRect rect =
        XIntRect::Intersect(XIntRect::Intersect(GetBounds(), dst->GetBounds()), mask->GetBounds());
    if (!HasArea(rect))
        return;
    const int32_t count = rect.x2 - rect.x1;
    for (int32_t y = rect.y1; y < rect.y2; ++y)
        PaintSpanWithMask(dst->PixelAt(rect.x1, y), PixelAt(rect.x1, y), mask->PixelAt(rect.x1, y),
                          m_Channels, count);
}

void XPixelMap::PaintScan(int32_t y, int32_t x1, int32_t x2, const int32_t *start, const int32_t *end,
                          int c) {
    const int64_t w = int64_t{x2} - x1;
    XASSERT(w >= 0);
    XASSERT(y >= m_Y);
    XASSERT(y < m_Y + m_Height);
    XASSERT(x1 >= m_X);
    XASSERT(x2 <= m_X + m_Width);
    XASSERT(m_Channels == c + 1);
    if (w == 0)
        return;
    uint8_t *p = PixelAt(x1, y);
    for (int k = 0; k < c; ++k) {
        const int64_t step = (int64_t{end[k]} - start[k]) / w;
        int64_t value = start[k];
        for (int64_t j = 0; j < w; ++j, value += step)
            p[j * m_Channels + k] = static_cast<uint8_t>((value >> 16) & 255);
    }
    for (int64_t j = 0; j < w; ++j)
        p[j * m_Channels + c] = 255;
}
