#include "XPSGlyphs.h"

void RenderXPSGlyphs(XPSRenderContext &, const XPSResourceScope *, const XXMLElement &, std::string_view,
                     const XMatrix &) {}
