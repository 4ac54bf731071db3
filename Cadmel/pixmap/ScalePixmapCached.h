// The image scaler: a pixel map resampled onto a fractional destination rectangle with a separable
// cubic filter, at whole device pixels, optionally cut by a clip.
#pragma once

#include "geometry/XIntRect.h"
#include "pixmap/XImageScale.h"

#include <cstdint>

class XPixelMap;

// Thrown when the ring of row sums of the vertical pass cannot be allocated.
inline constexpr int kScaleRowsAllocationFailed = -133;
// Destination sizes beyond this give no result.
inline constexpr double kScaleMaxDestinationSize = 16777216.0;

// Where one axis of a scaled image lands: the result's first device pixel, the destination pixels the
// whole image covers, the image edge's offset into the first of them, the destination size, and the run
// of destinations (the patch) the clip leaves. A mirrored axis counts destinations from its far end.
struct XScaleAxis {
    int32_t dst = 0;
    int32_t count = 0;
    double frac = 0;
    double scale = 0;
    int32_t patchStart = 0;
    int32_t patchEnd = 0;
    int32_t flip = 0;
};

// The placement ScalePixmapCached gives `source` for the destination rectangle (x, y, w, h) and `clip`
// (null for none); false when it gives no result.
bool PlaceScaledPixmap(const XIntRect *clip, double x, double y, double w, double h, XScaleAxis &horizontal,
                       XScaleAxis &vertical);

// A new map of `source` resampled onto the rectangle from (x, y) of width w and height h (negative sizes
// mirror the image), cut by `clip` (null for none), in the source's colour space; null when a size is
// beyond kScaleMaxDestinationSize, not finite, or the clip leaves nothing. The caches (null for none) keep
// the weights of each direction between calls. Throws kAllocationFailed beyond the pixel budget and
// kScaleRowsAllocationFailed.
XPixelMap *ScalePixmapCached(const XPixelMap *source, const XIntRect *clip, XScaleCache *horizontalCache,
                             XScaleCache *verticalCache, double x, double y, double w, double h);
