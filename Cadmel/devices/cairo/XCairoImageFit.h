// Images with a side longer than cairo draws: cairo makes no image surface wider or taller than
// kCairoMaxImageSide pixels, so such an image is drawn reduced, and a warning says so.
#pragma once

#include <cstdint>
#include <set>
#include <string>

class XPixelMap;

inline constexpr int32_t kCairoMaxImageSide = 32767;

// `map` reduced by the smallest whole factor that brings both sides within kCairoMaxImageSide (one reference
// for the caller; XPixelRowReducer averages blocks), or null when it fits as it is. Throws kAllocationFailed
// when it cannot be reduced.
XPixelMap *CairoFittedPixelMap(const XPixelMap &map);

// Prints, the first time `reported` meets the image's name, that the image of `width` x `height` pixels is
// drawn as `drawnWidth` x `drawnHeight`.
void ReportReducedImage(std::set<std::string> &reported, const std::string &name, int32_t width,
                        int32_t height, int32_t drawnWidth, int32_t drawnHeight);
