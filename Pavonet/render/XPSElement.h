// The element renderer's entry: one element of page content (Path, Glyphs, Canvas or AlternateContent)
// drawn with its descendants.
#pragma once

#include <cstdint>
#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;
struct XRect;

// Elements nested deeper than this, counting canvases, chosen alternatives and brush visuals, are not
// drawn.
inline constexpr int32_t kXPSMaxElementDepth = 200;

// Draws the element under `ctm` with the resources of `scope` (may be null); `area` is the page
// rectangle in page units and `baseUri` the folder of the part holding the markup. Other elements,
// property elements among them, draw nothing; so does every element once the render is cancelled.
void RenderXPSElement(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &element,
                      const XRect &area, std::string_view baseUri, const XMatrix &ctm);
