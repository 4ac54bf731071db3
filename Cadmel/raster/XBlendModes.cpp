/*
 * Integer forms of the blend-mode formulas. BlendSeparable evaluates one sample pair per mode,
 * BlendNonSeparable composes SetLum and SetSat on triples, and BlendPixelRGB picks the path by
 * mode and narrows the results to bytes. Values stay in 0..255 units throughout. SetLum and SetSat
 * pull out-of-range components back with 16.16 fixed-point factors before a final clamp.
 */
#include "raster/XBlendModes.h"

#include "pixmap/Div255.h"

#include <algorithm>
#include <cmath>

namespace {

int Clamp255(int x) {
    return std::clamp(x, 0, 255);
}

// a + b - ab: screen, also the light half of hard light and overlay.
int Screen(int a, int b) {
    return a + b - Mul255(a, b);
}

int SoftLight(int s, int b) {
    if (s >= 128) {
        // D (b) of soft light: sqrt (b) above a quarter, ((16 b - 12) b + 4) b below, in 0..255 units.
        const int d = b >= 64 ? static_cast<int>(std::sqrt(static_cast<float>(255 * b)))
                              : Div255(b * (Div255((16 * b - 3060) * b) + 1020));
        return b + Div255((2 * s - 255) * (d - b));
    }
    // For s below 128, v = b(2s - 255) is zero or negative and q is about -v / 256, so the result
    // is b less a share of (255 - b).
    const int v = b * (2 * s - 255);
    const int q = (127 - v - ((v - 129) >> 8)) >> 8;
    return b - Div255((255 - b) * q);
}

int Lum(const int c[3]) {
    // Weights 77, 151 and 28 sum to 256, so the shift by 8 (with 128 for rounding) gives a
    // weighted mean.
    return (77 * c[0] + 151 * c[1] + 28 * c[2] + 128) >> 8;
}

// C with the luminosity of `l`, brought back into range towards that luminosity.
void SetLum(const int c[3], const int l[3], int out[3]) {
    // The luminosity difference is computed in one expression, so it is rounded once rather than
    // once per component.
    const int delta = ((l[0] - c[0]) * 77 + (l[1] - c[1]) * 151 + (l[2] - c[2]) * 28 + 128) >> 8;
    for (int k = 0; k < 3; ++k)
        out[k] = c[k] + delta;
    const int lo = std::min({out[0], out[1], out[2]});
    const int hi = std::max({out[0], out[1], out[2]});
    if (lo < 0 || hi > 255) {
        const int m = Lum(l);
        int f;
        // A 16.16 factor pulls every component towards m so that the extreme one lands on 255 or
        // 0: with m 200 and hi 300, f is 55 x 65536 / 100 and hi maps to 255.
        if (delta > 0)
            f = hi == m ? 0 : (255 - m) * 65536 / (hi - m);
        else
            f = lo == m ? 0 : m * 65536 / (m - lo);
        for (int k = 0; k < 3; ++k)
            out[k] = m + static_cast<int>((int64_t{f} * (out[k] - m) + 32768) >> 16);
    }
    for (int k = 0; k < 3; ++k)
        out[k] = Clamp255(out[k]);
}

// C with the saturation (max - min) of `s`, around C's luminosity.
void SetSat(const int c[3], const int s[3], int out[3]) {
    const int lo = std::min({c[0], c[1], c[2]});
    const int hi = std::max({c[0], c[1], c[2]});
    // A grey input has no spread to stretch, so all three components take its middle value.
    if (lo == hi) {
        out[0] = out[1] = out[2] = Clamp255(c[1]);
        return;
    }
    // Ratio of the spreads in 16.16: a spread of 100 in s against 50 in c gives 131072, that is
    // 2.0.
    const int k = ((std::max({s[0], s[1], s[2]}) - std::min({s[0], s[1], s[2]})) << 16) / (hi - lo);
    const int g = Lum(c);
    int o[3];
    for (int i = 0; i < 3; ++i) {
        o[i] = static_cast<int>((int64_t{k} * (c[i] - g) + 32768) >> 16);
        out[i] = g + o[i];
    }
    const int lowest = std::min({out[0], out[1], out[2]});
    const int highest = std::max({out[0], out[1], out[2]});
    if (lowest < 0 || highest >= 256) {
        // When stretching overshoots, the smaller of two factors is used: one bringing the lowest
        // component up to 0, one bringing the component of c's largest value down to 255.
        const int r = lowest < 0 ? g * 65536 / (g - lowest) : 65536;
        // Index of c's largest component, which also has the largest offset o, since k is not
        // negative.
        const int top = (c[0] >= c[1] && c[0] >= c[2]) ? 0 : (c[1] < c[2] ? 2 : 1);
        const int t = highest >= 256 && o[top] > 0 ? ((255 - g) << 16) / o[top] : 65536;
        const int f = std::min(r, t);
        for (int i = 0; i < 3; ++i)
            out[i] = g + static_cast<int>((int64_t{o[i]} * f + 32768) >> 16);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = Clamp255(out[i]);
}

} // namespace

int BlendSeparable(int mode, int s, int b) {
    switch (mode) {
    case kBlendMultiply:
        return Mul255(s, b);
    case kBlendScreen:
        return Screen(s, b);
    case kBlendOverlay:
        // Overlay is hard light with source and backdrop swapped; 2b - 255 stretches the light
        // half of b to 0..255.
        return b >= 128 ? Screen(s, 2 * b - 255) : Div255(2 * s * b);
    case kBlendDarken:
        return std::min(s, b);
    case kBlendLighten:
        return std::max(s, b);
    case kBlendColorDodge:
        if (b == 0)
            return 0;
        // b / (1 - s) rounded: the numerator 510b + 255 - s over 2(255 - s) is 255b / (255 - s)
        // plus one half. E.g. s 128, b 100 gives 51127 / 254 = 201. The result saturates at 255
        // once b reaches 255 - s.
        return b < 255 - s ? (510 * b + 255 - s) / (2 * (255 - s)) : 255;
    case kBlendColorBurn:
        if (b == 255)
            return 255;
        // 255 - 255(255 - b) / s, rounded the same way (130050 is 2 x 255 x 255); it gives 0 once
        // 255 - b reaches s.
        return 255 - b < s ? 255 - (s - 510 * b + 130050) / (2 * s) : 0;
    case kBlendHardLight:
        return s >= 128 ? Screen(b, 2 * s - 255) : Div255(2 * s * b);
    case kBlendSoftLight:
        return SoftLight(s, b);
    case kBlendDifference:
        return std::abs(s - b);
    case kBlendExclusion:
        // Exclusion is screen minus the product: s + b - 2sb.
        return s + b - 2 * Mul255(s, b);
    default:
        return s;
    }
}

void BlendNonSeparable(int mode, const int source[3], const int backdrop[3], int out[3]) {
    int t[3];
    switch (mode) {
    case kBlendHue:
        SetLum(source, backdrop, t);
        SetSat(t, backdrop, out);
        return;
    case kBlendSaturation:
        SetSat(backdrop, source, out);
        return;
    case kBlendColor:
        SetLum(source, backdrop, out);
        return;
    case kBlendLuminosity:
        SetLum(backdrop, source, out);
        return;
    default:
        std::copy(source, source + 3, out);
    }
}

void BlendPixelRGB(uint8_t *out, const uint8_t *backdrop, const uint8_t *source, int mode) {
    const int s[3] = {source[0], source[1], source[2]};
    const int b[3] = {backdrop[0], backdrop[1], backdrop[2]};
    int r[3];
    // Non-separable modes need all three components together; the others blend each channel on its
    // own.
    if (IsNonSeparableBlend(mode)) {
        BlendNonSeparable(mode, s, b, r);
    } else {
        for (int k = 0; k < 3; ++k)
            r[k] = BlendSeparable(mode, s[k], b[k]);
    }
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<uint8_t>(r[k]);
}
