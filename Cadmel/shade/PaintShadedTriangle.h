// The span painter of shadings: one Gouraud-shaded triangle filled into a pixel map.
#pragma once

#include "geometry/XIntRect.h"
#include "shade/XShade.h"

class XPixelMap;

// Fills the triangle a b c, whose vertices carry `valueCount` values of 0 to 255, into `target`
// (valueCount + 1 channels) inside `clip`, which must lie within the target. Values are interpolated
// linearly in 16.16 fixed point and written with alpha 255. Triangles with a coordinate or value that
// is not finite paint nothing.
void PaintShadedTriangle(XPixelMap &target, const XShadeVertex &a, const XShadeVertex &b,
                         const XShadeVertex &c, int valueCount, const XIntRect &clip);
