// The Glyphs element: a run of glyphs of one font, filled with a colour or a brush.
#pragma once

#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;

// Draws the element under `ctm`; relative font and brush names resolve against `baseUri`. Every level it
// opens on the device it closes again.
//
// Glyph runs draw nothing yet; the font lookup, the run and its fill go here.
void RenderXPSGlyphs(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &element,
                     std::string_view baseUri, const XMatrix &ctm);
