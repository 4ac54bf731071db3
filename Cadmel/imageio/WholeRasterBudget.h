// The memory budget of the encoders whose codec takes the whole picture at once (GIF, JPEG 2000, WebP):
// beyond it they fail instead of allocating.
#pragma once

#include <cstdint>

// The most bytes such an encoder may hold for the picture.
inline constexpr int64_t kWholeRasterBudget = int64_t{1} << 30;
