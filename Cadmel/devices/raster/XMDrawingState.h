// One drawing level of the raster device: where drawing goes, what it is composited through onto the
// level below, and the device pixels it may change.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <cstdint>

class XPixelMap;

struct XMDrawingState {
    // Bits of `flags`: the blend mode in bits 0 to 3, isolation and knockout above it.
    static constexpr int32_t kBlendModeBits = 0x0f;
    static constexpr int32_t kIsolated = 0x10;
    static constexpr int32_t kKnockout = 0x20;

    // Device pixels that drawing at this level may change.
    XIntRect scissor;
    // Where drawing goes. A map equal to the level below's is shared and belongs to that level.
    XPixelMap *destination;
    // One channel; when the level owns one it is composited through it onto the level below at PopClip.
    XPixelMap *mask;
    // One-channel coverage kept alongside the destination, or null.
    XPixelMap *shape;
    int32_t flags;
    // Non-zero for a luminosity mask.
    int32_t luminosity;
    // Group opacity.
    double alpha;
    // Device matrix, steps (in tile space) and area (in tile space) of a tile cell.
    XMatrix tileMatrix;
    double xStep;
    double yStep;
    XRect tileArea;
};
