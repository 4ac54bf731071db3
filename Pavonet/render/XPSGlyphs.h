// The Glyphs element: a run of glyphs of one font, filled with a colour or a brush.
#pragma once

#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;

// Draws the element under `ctm`; relative font and brush names resolve against `baseUri`. Every level it
// opens on the device it closes again. An element without its font, origin and em size, without text, or
// whose font cannot be read or made, draws nothing; so does one whose em size or transform leaves the
// glyphs without area.
void RenderXPSGlyphs(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &element,
                     std::string_view baseUri, const XMatrix &ctm);
