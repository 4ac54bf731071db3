// Luminance sharpening after scaling: an unsharp mask of our own.
#pragma once

#include "imaging/ARGBImage.h"

#include <functional>

// Default strength of the sharpening that follows scaling.
inline constexpr double kDefaultSharpness = 0.25;

// Adds `amount` times the difference between each pixel's luminance and its blurred luminance (a 5 x 5
// binomial blur) to its colour, which stays within its alpha. `stopped` (none: never) is asked every few
// rows; false, with the image partly sharpened, once it answered true.
bool SharpenLuminance(ARGBImage &image, double amount, const std::function<bool()> &stopped = {});
