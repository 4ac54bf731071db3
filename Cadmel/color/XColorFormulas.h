// The device colour formulas shared by the colour spaces: gray weights, RGB to CMYK with full black
// generation, the profile-less CMYK conversions, and the percentage form Little CMS takes for CMYK.
#pragma once

#include <algorithm>

// Single-precision constants widened to double.
inline constexpr double kGrayWeightRed = 0.30f;
inline constexpr double kGrayWeightGreen = 0.59f;
inline constexpr double kGrayWeightBlue = 0.11f;

inline double RGBToGray(double r, double g, double b) {
    return (kGrayWeightGreen * g + kGrayWeightRed * r) + kGrayWeightBlue * b;
}

inline void RGBToCMYK(double r, double g, double b, double *cmyk) {
    const double c = 1 - r;
    const double m = 1 - g;
    const double y = 1 - b;
    const double k = std::min({c, m, y});
    cmyk[0] = c - k;
    cmyk[1] = m - k;
    cmyk[2] = y - k;
    cmyk[3] = k;
}

inline void CMYKToRGBWithoutProfiles(const double *cmyk, double *rgb) {
    rgb[0] = 1 - std::min(1.0, cmyk[0] + cmyk[3]);
    rgb[1] = 1 - std::min(1.0, cmyk[1] + cmyk[3]);
    rgb[2] = 1 - std::min(1.0, cmyk[2] + cmyk[3]);
}

inline double CMYKToGrayWithoutProfiles(const double *cmyk) {
    return 1 - std::min(1.0, ((kGrayWeightGreen * cmyk[1] + kGrayWeightRed * cmyk[0]) +
                              kGrayWeightBlue * cmyk[2]) +
                                 cmyk[3]);
}

// A CMYK component as the percentage Little CMS expects: 0 at or below 0, 100 at or above 1.
inline double CMYKPercent(double v) {
    if (v <= 0)
        return 0;
    if (v >= 1)
        return 100;
    return 100 * v;
}

// Clamps to [0, 1]; NaN becomes 0.
inline double Clamp01(double v) {
    return v > 0 ? (v < 1 ? v : 1.0) : 0.0;
}
