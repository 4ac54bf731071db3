// The image painter of the raster device: a pixel map drawn onto another under an affine matrix, with
// nearest or bilinear sampling, a constant opacity, an optional shape map and a colour for one-channel masks.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"

#include <cstdint>

class XPixelMap;

// Draws `img` onto the pixels of `dst` inside `scissor`, the unit square of the image mapped by `ctm`.
// `shape` (one channel, may be null) receives the painted coverage and limits the area to its bounds.
// With `color` (the destination's colour components and an alpha) the one-channel `img` is a mask through
// which the colour is filled; otherwise the image is composited at `alpha` (0 to 255). A singular or
// non-finite matrix draws nothing.
void PaintImage(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img,
                const XMatrix &ctm, const uint8_t *color, int alpha);

// PaintImage of an image with the destination's channels, or gray and alpha onto a four-channel map.
void XPaintImage(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img,
                 const XMatrix &ctm, int alpha);

// PaintImage of `color` through the one-channel `img`, opaque.
void XPaintImageWithColor(XPixelMap *dst, const XIntRect &scissor, XPixelMap *shape, const XPixelMap *img,
                          const XMatrix &ctm, const uint8_t *color);
