/*
 * Opens a clip level for an element's Clip, read from the abbreviated geometry text when there is
 * one and else from the PathGeometry element, with resource references looked up through the
 * scope.
 */
#include "render/XPSRenderInternal.h"

#include "render/XPSRenderContext.h"
#include "render/XPSResourceScope.h"
#include "render/XPSScopeLookup.h"

bool PushXPSClip(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                 const char *clipText, const XXMLElement *clipElement) {
    if (!clipText && !clipElement)
        return false;
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
    std::unique_ptr<XPath> geometry;
    if (clipText) {
        geometry = ParseAbbreviatedGeometry(clipText, fillRule);
    } else {
        const XPSScopeLookup lookup(scope);
        geometry = ParsePathGeometry(&lookup, *clipElement, XPSGeometryMode::Fill, fillRule);
    }
    // A null geometry becomes an empty path, so the level is still opened, the caller's PopClip
    // stays balanced, and nothing under the clip shows.
    if (!geometry)
        geometry = std::make_unique<XPath>();
    // Only NonZero clips with the nonzero rule; EvenOdd, the starting value, stays unless the
    // reader reports otherwise.
    context.levels.ClipPath(*geometry, nullptr, fillRule != XPSFillRule::NonZero, ctm);
    return true;
}
