// Readers of the `PathGeometry` element tree: `PathFigure` elements holding arc, Bezier, quadratic Bezier and
// polyline segments, turned into an XPath in page units.
#pragma once

#include "geometry/XPath.h"

#include <memory>

class XXMLElement;
class XPSResourceLookup;

// Fill mode leaves out figures that are not filled; stroke mode keeps every figure and turns segments that
// are not stroked into moves.
enum class XPSGeometryMode { Fill, Stroke };

// The path of a `PathGeometry` element: its "Figures" text, then a "Figures" resource and its `PathFigure`
// children, all mapped by its transform. `resources` resolves "Figures" and "Transform" references and may
// be null. "FillRule" and "F" commands set `fillRule`; otherwise it keeps the caller's value. A geometry
// that its transform carries out of the double range comes out empty. Returns null when the path cannot
// be allocated.
std::unique_ptr<XPath> ParsePathGeometry(const XPSResourceLookup *resources, const XXMLElement &geometry,
                                         XPSGeometryMode mode, int &fillRule);
// Appends the figure of a `PathFigure` element.
void ParsePathFigure(XPath &path, const XXMLElement &figure, XPSGeometryMode mode);

// Each appends one segment element and sets `notStroked` when the segment says "IsStroked" "false".
void ParseArcSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked);
void ParsePolyBezierSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked);
void ParsePolyQuadraticBezierSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode,
                                     bool &notStroked);
void ParsePolyLineSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked);
