// Image scaling of the kit: the one place that resamples pixels.
#pragma once

#include "imaging/ARGBImage.h"

#include <cstdint>

// `source` resampled to `width` x `height`: box-filtered where a side shrinks, bilinear where it grows,
// edges extended; `source` itself at its own size. Throws kAllocationFailed when the result is beyond the
// pixel budget.
ARGBImage ScaleImage(ARGBImage source, int32_t width, int32_t height);
