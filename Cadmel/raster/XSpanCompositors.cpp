#include "raster/XSpanCompositors.h"

namespace {

// The channel count is a template argument for the common 2- and 4-channel rows, so the compiler
// unrolls their loops; 0 means "the run-time count n".
template <int N> constexpr int Channels(int n) {
    return N == 0 ? n : N;
}

// Moves every sample of one pixel towards `colour` by k / 256 (k 0..256).
template <int N> inline void TowardsColor(uint8_t *d, const uint8_t *colour, int n, int k) {
    const int colours = Channels<N>(n) - 1;
    for (int c = 0; c < colours; ++c)
        d[c] = static_cast<uint8_t>((k * (colour[c] - d[c]) + 256 * d[c]) >> 8);
    d[colours] = static_cast<uint8_t>((k * (255 - d[colours]) + 256 * d[colours]) >> 8);
}

// One premultiplied source pixel over one destination pixel through the mask factor m (0..256).
inline void OverWithMask(uint8_t *d, const uint8_t *s, int n, int m) {
    const int t = S256(255 - ((m * s[n - 1]) >> 8));
    for (int c = 0; c < n; ++c)
        d[c] = static_cast<uint8_t>(((m * s[c]) >> 8) + ((d[c] * t) >> 8));
}

template <int N> inline void Over(uint8_t *d, const uint8_t *s, int n) {
    const int channels = Channels<N>(n);
    const int t = S256(255 - s[channels - 1]);
    for (int c = 0; c < channels; ++c)
        d[c] = static_cast<uint8_t>(s[c] + ((d[c] * t) >> 8));
}

template <int N>
void PaintSpanWithColorN(uint8_t *dst, const uint8_t *coverage, int count, const uint8_t *colour, int n) {
    const int channels = Channels<N>(n);
    const int ka = S256(colour[channels - 1]);
    for (int i = 0; i < count; ++i, dst += channels) {
        const int k = (ka * S256(coverage[i])) >> 8;
        if (k == 256) {
            // Full coverage of an opaque colour: the formula gives the colour itself.
            for (int c = 0; c + 1 < channels; ++c)
                dst[c] = colour[c];
            dst[channels - 1] = 255;
        } else if (k != 0) {
            TowardsColor<N>(dst, colour, n, k);
        }
    }
}

template <int N> void PaintSpanOpaque(uint8_t *dst, const uint8_t *src, int n, int count) {
    const int channels = Channels<N>(n);
    for (int i = 0; i < count; ++i, dst += channels, src += channels)
        Over<N>(dst, src, n);
}

} // namespace

void PaintSolidAlpha(uint8_t *dst, int count, int a) {
    const int t = S256(255 - a);
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(a + ((dst[i] * t) >> 8));
}

void PaintSolidColor(uint8_t *dst, int n, int count, const uint8_t *colour) {
    const int k = S256(colour[n - 1]);
    for (int i = 0; i < count; ++i, dst += n)
        TowardsColor<0>(dst, colour, n, k);
}

void PaintSpanWithColor(uint8_t *dst, const uint8_t *coverage, int count, const uint8_t *colour, int n) {
    if (n == 4)
        PaintSpanWithColorN<4>(dst, coverage, count, colour, n);
    else if (n == 2)
        PaintSpanWithColorN<2>(dst, coverage, count, colour, n);
    else
        PaintSpanWithColorN<0>(dst, coverage, count, colour, n);
}

void PaintSpanWithMask(uint8_t *dst, const uint8_t *src, const uint8_t *mask, int n, int count) {
    for (int i = 0; i < count; ++i, dst += n, src += n)
        OverWithMask(dst, src, n, S256(mask[i]));
}

void PaintSpan(uint8_t *dst, const uint8_t *src, int n, int count, int a) {
    if (a <= 0)
        return;
    if (a < 255) {
        const int m = S256(a);
        for (int i = 0; i < count; ++i, dst += n, src += n)
            OverWithMask(dst, src, n, m);
    } else if (n == 4) {
        PaintSpanOpaque<4>(dst, src, n, count);
    } else if (n == 2) {
        PaintSpanOpaque<2>(dst, src, n, count);
    } else {
        PaintSpanOpaque<0>(dst, src, n, count);
    }
}
