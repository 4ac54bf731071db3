// Blend-mode arithmetic of 8-bit compositing: the separable modes 0-11 on one sample pair and the
// non-separable modes 12-15 on RGB triples, all on unpremultiplied values 0..255.
#pragma once

#include <cstdint>

enum XBlendMode : int {
    kBlendNormal = 0,
    kBlendMultiply,
    kBlendScreen,
    kBlendOverlay,
    kBlendDarken,
    kBlendLighten,
    kBlendColorDodge,
    kBlendColorBurn,
    kBlendHardLight,
    kBlendSoftLight,
    kBlendDifference,
    kBlendExclusion,
    kBlendHue,
    kBlendSaturation,
    kBlendColor,
    kBlendLuminosity,
};

// Whether `mode` works on RGB triples rather than one sample at a time.
constexpr bool IsNonSeparableBlend(int mode) {
    return mode >= kBlendHue && mode <= kBlendLuminosity;
}

// B (s, b) of a separable mode; numbers without a formula (and the non-separable ones) give s.
int BlendSeparable(int mode, int s, int b);
// B of a non-separable mode on source and backdrop triples; other modes give the source.
void BlendNonSeparable(int mode, const int source[3], const int backdrop[3], int out[3]);
// One unpremultiplied RGB pair through any mode.
void BlendPixelRGB(uint8_t *out, const uint8_t *backdrop, const uint8_t *source, int mode);
