// Path flattening for the raster device: a path's own edges for filling, or the outline of its stroke
// (joins, caps, round dots, dashes) as edges filled with the non-zero rule. Works in user space and maps
// every edge through the matrix as it goes into the scan converter.
#pragma once

#include "geometry/XMatrix.h"

class XClippingsContext;
class XPath;
struct XStrokeState;

// Inserts the path's edges for filling, closing every subpath.
void FlattenFillPath(const XPath &path, XClippingsContext &clippings, const XMatrix &ctm, double flatness);
// Inserts the outline of a solid stroke of `lineWidth`.
void FlattenStrokePath(const XPath &path, XClippingsContext &clippings, const XStrokeState &stroke,
                       const XMatrix &ctm, double flatness, double lineWidth);
// Inserts the outline of a stroke with the stroke state's dash pattern; patterns too short to see are
// stroked solid.
void FlattenDashedStrokePath(const XPath &path, XClippingsContext &clippings, const XStrokeState &stroke,
                             const XMatrix &ctm, double flatness, double lineWidth);
