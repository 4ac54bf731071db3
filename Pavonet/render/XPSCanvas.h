// The Canvas element: a group of elements with a common transform, clip, opacity, mask and resources.
#pragma once

#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// Draws the canvas and its children under `ctm`. Its first "Canvas.Resources" that yields a dictionary
// serves the canvas's own attributes and everything inside it; a hyperlink of the canvas covers the
// whole page area. A canvas whose transform cannot be inverted draws nothing.
void RenderXPSCanvas(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &canvas,
                     const XRect &area, std::string_view baseUri, const XMatrix &ctm);
