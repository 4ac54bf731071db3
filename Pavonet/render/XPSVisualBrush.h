// VisualBrush: a Canvas, Path or Glyphs element painted through the tile code.
#pragma once

#include <cstdint>
#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// Paints the brush's visual (the "Visual" resource reference, else the "VisualBrush.Visual" property
// element's first child) through the current clip; without one nothing is painted.
void PaintVisualBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                      const XRect &bounds, std::string_view baseUri, const XXMLElement &brush,
                      int32_t stroke);
