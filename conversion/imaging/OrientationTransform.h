// The affine transforms that flip and turn an image canvas by quarter turns.
#pragma once

#include "geometry/XMatrix.h"

#include <cstdint>

// One of the eight transforms of a `width` x `height` canvas for `flipFlags` (bit 0 horizontal, bit 1
// vertical; values 0 to 3) and a rotation `angle` in degrees. Both flips together are a half turn.
XMatrix CreateOrientationTransform(double width, double height, int32_t flipFlags, int64_t angle);
