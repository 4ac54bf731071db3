// The Path element: a geometry filled and stroked with colours or brushes.
#pragma once

#include <string_view>

class XXMLElement;
struct XMatrix;
struct XPSRenderContext;
struct XPSResourceScope;

// Draws the path under `ctm`; relative names in its brushes resolve against `baseUri` (or the base of
// the dictionary a brush came from). A path without data, whose transform cannot be inverted or whose
// bounds are not finite draws nothing.
void RenderXPSPath(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &path,
                   std::string_view baseUri, const XMatrix &ctm);
