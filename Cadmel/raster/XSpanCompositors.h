// Row compositors of the raster code: one row of 8-bit premultiplied pixels (colour samples, alpha last)
// at a time. Colours are given unpremultiplied, their alpha last.
#pragma once

#include <cstdint>

// 0..255 onto 0..256.
constexpr int S256(int x) {
    return x + (x >> 7);
}

// One-channel rows: every byte becomes a + dst (255 - a) / 255.
void PaintSolidAlpha(uint8_t *dst, int count, int a);
// Every pixel of `n` channels covered by `colour` (n bytes) with its alpha.
void PaintSolidColor(uint8_t *dst, int n, int count, const uint8_t *colour);
// `colour` (n bytes) painted through one coverage byte per pixel.
void PaintSpanWithColor(uint8_t *dst, const uint8_t *coverage, int count, const uint8_t *colour, int n);
// Premultiplied `src` over `dst` through one mask byte per pixel.
void PaintSpanWithMask(uint8_t *dst, const uint8_t *src, const uint8_t *mask, int n, int count);
// Premultiplied `src` over `dst` at the constant alpha `a`.
void PaintSpan(uint8_t *dst, const uint8_t *src, int n, int count, int a);
