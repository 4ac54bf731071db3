// 8-bit compositing arithmetic: x / 255 rounded to the nearest integer without a division.
#pragma once

// x / 255 to the nearest integer, for x a product of two bytes (or a signed multiple of one).
template <typename T> constexpr T Div255(T x) {
    return (x + ((x + 128) >> 8) + 128) >> 8;
}

// x y / 255 to the nearest integer.
template <typename T> constexpr T Mul255(T x, T y) {
    return Div255(x * y);
}
