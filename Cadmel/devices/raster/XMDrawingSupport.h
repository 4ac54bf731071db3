// Helpers shared by the raster device's operations: flattening tolerance, stroke width, colour bytes and
// the maps of new levels.
#pragma once

#include "geometry/XIntRect.h"
#include "geometry/XMatrix.h"

#include <cstdint>
#include <span>
#include <vector>

class XColorSpace;
class XPixelMap;
struct XMDrawingState;
struct XStrokeState;

// Flattening tolerance that keeps the error near 0.3 device pixel under `ctm`.
double RasterFlatness(const XMatrix &ctm);
// The stroke's width, or one device pixel when the stroke would be narrower than 0.1 device pixel.
double RasterLineWidth(const XStrokeState &stroke, const XMatrix &ctm);
// The colour converted into `destination`'s colour space (DeviceGray when it has none) as bytes, one per
// component, followed by the alpha byte.
std::vector<uint8_t> RasterColourBytes(const XColorSpace &colorSpace, std::span<const double> color,
                                       double alpha, const XPixelMap &destination);
// Whether the rectangle covers no pixel.
bool HasNoPixels(const XIntRect &r);
// A new cleared map over `bounds`; throws the pixel map's code when it cannot be made.
XPixelMap *NewLevelMap(XColorSpace *colorSpace, const XIntRect &bounds);
// Whether `level` owns its map `field`: it is set and differs from the parent's.
bool OwnsMap(const XMDrawingState &level, const XMDrawingState &parent, XPixelMap *XMDrawingState::*field);
// Releases the maps `level` owns and leaves it sharing the parent's maps, with no mask.
void ReleaseOwnedMaps(XMDrawingState &level, const XMDrawingState &parent);
// Makes `level` draw nothing and composite nothing: it shares the parent's maps and has no pixels, so its
// closing operation just drops it. For levels whose maps could not be made.
void MakeInert(XMDrawingState &level, const XMDrawingState &parent);
