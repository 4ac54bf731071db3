// The one size check every pixel allocation passes: sizes that come from files are refused here, in
// 64-bit arithmetic, before any memory is asked for.
#pragma once

#include <cstdint>

// Largest block of samples one raster may hold (1 GiB, below the 2^31 - 1 samples a map may address).
inline constexpr int64_t kPixelBudgetMaxBytes = int64_t{1} << 30;
// Largest width or height of a raster, in pixels.
inline constexpr int64_t kPixelBudgetMaxDimension = int64_t{1} << 20;

// Returns width x height x channels in bytes. Throws `failureCode` when a value is negative, a side is
// larger than kPixelBudgetMaxDimension, channels is outside 1 to 255, or the product exceeds
// kPixelBudgetMaxBytes; nothing is allocated and nothing is printed.
int64_t XPixelBudgetCheck(int64_t width, int64_t height, int64_t channels, int failureCode);
