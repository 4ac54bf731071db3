#include "pixmap/XPixelMap.h"

#include "XAssert.h"
#include "pixmap/Div255.h"
#include "raster/XBlendModes.h"

#include <algorithm>

namespace {

// 65280 / alpha: the factor that unpremultiplies a sample (times it, shifted by 8); 0 for no alpha.
int Unpremultiplier(int alpha) {
    return alpha == 0 ? 0 : 65280 / alpha;
}

// The blend of one pixel's colour samples (unpremultiplied) into `out`: on the RGB triple for the
// non-separable modes on four-channel maps, otherwise per sample (where those modes act as normal).
void BlendColours(int mode, bool triples, int colours, const int *s, const int *b, int *out) {
    if (triples) {
        BlendNonSeparable(mode, s, b, out);
        return;
    }
    for (int k = 0; k < colours; ++k)
        out[k] = BlendSeparable(mode, s[k], b[k]);
}

constexpr int kMaxChannels = 256;

} // namespace

void XPixelMap::Blend(XPixelMap *dst, int alpha, int mode, bool isolated, const XPixelMap *shape) {
    XASSERT(m_Channels == dst->m_Channels);
    const int n = m_Channels;
    const int colours = n - 1;
    if (isolated && alpha < 255) {
        const int64_t size = int64_t{m_Width} * m_Height * n;
        for (int64_t i = 0; i < size; ++i) {
            const int ac = alpha * m_Samples[i];
            m_Samples[i] = static_cast<uint8_t>((((ac + 128) >> 8) + ac + 128) >> 8);
        }
    }
    XIntRect area = XIntRect::Intersect(GetBounds(), dst->GetBounds());
    if (!isolated && shape)
        area = XIntRect::Intersect(area, shape->GetBounds());
    if (area.IsEmpty() || area.IsInfinite() || area.x2 <= area.x1 || area.y2 <= area.y1)
        return;
    const bool triples = n == 4 && IsNonSeparableBlend(mode);
    int s[kMaxChannels], b[kMaxChannels], blended[kMaxChannels];

    for (int32_t y = area.y1; y < area.y2; ++y) {
        for (int32_t x = area.x1; x < area.x2; ++x) {
            const uint8_t *src = PixelAt(x, y);
            uint8_t *d = dst->PixelAt(x, y);
            const int as = src[colours], ab = d[colours];
            const int us = Unpremultiplier(as), ub = Unpremultiplier(ab);
            if (isolated) {
                for (int k = 0; k < colours; ++k) {
                    s[k] = (src[k] * us) >> 8;
                    b[k] = (d[k] * ub) >> 8;
                }
                BlendColours(mode, triples, colours, s, b, blended);
                const int f = Div255(as * ab);
                for (int k = 0; k < colours; ++k)
                    d[k] = static_cast<uint8_t>(std::min(255, Div255(d[k] * (255 - as)) +
                                                                  Div255(f * blended[k]) +
                                                                  Div255(src[k] * (255 - ab))));
                d[colours] = static_cast<uint8_t>(as + ab - f);
                continue;
            }
            const int sh = shape ? shape->PixelAt(x, y)[0] : 255;
            if (!triples && mode == kBlendNormal && alpha == 255) {
                if (sh != 0)
                    std::copy(src, src + n, d);
                continue;
            }
            const int e = Div255(alpha * sh);
            if (e == 0 || (!triples && as == 0))
                continue;
            const int ar = ab + e - Div255(e * ab);
            if (!triples && ab == 0) {
                for (int k = 0; k < colours; ++k)
                    d[k] = static_cast<uint8_t>(Div255(e * ((src[k] * us) >> 8)));
                d[colours] = static_cast<uint8_t>(e);
                continue;
            }
            d[colours] = static_cast<uint8_t>(ar);
            if (ar == 0)
                continue;
            const int unshape = 65280 / sh;
            if (triples) {
                // The source with the shape taken out, blended on the RGB triple.
                for (int k = 0; k < 3; ++k) {
                    b[k] = (d[k] * ub) >> 8;
                    s[k] = std::clamp(b[k] + ((unshape * (((src[k] * us) >> 8) - b[k])) >> 8), 0, 255);
                }
                BlendNonSeparable(mode, s, b, blended);
                const int eb = Div255(e * ab);
                for (int k = 0; k < 3; ++k) {
                    const int value = Div255(d[k] * (255 - e)) + Div255(e * Div255(s[k] * (255 - ab))) +
                                      Div255(eb * blended[k]);
                    d[k] = static_cast<uint8_t>(std::clamp(value, 0, ar));
                }
                continue;
            }
            const int q = std::min(255, (e * (65280 / ar) + 128) >> 8);
            for (int k = 0; k < colours; ++k) {
                const int bk = (d[k] * ub + 128) >> 8;
                const int s0 = (src[k] * us + 128) >> 8;
                const int sk = std::clamp(bk + ((unshape * (s0 - bk) + 128) >> 8), 0, 255);
                const int mixed = Div255(ab * BlendSeparable(mode, sk, bk)) + Div255((255 - ab) * sk);
                const int result = std::clamp(bk + Div255((mixed - bk) * q), 0, 255);
                d[k] = static_cast<uint8_t>(Div255(ar * result));
            }
        }
    }
}
