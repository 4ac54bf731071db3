/*
 * Renders a Canvas element. ReadProperties collects its common attributes and property elements
 * and parses its Canvas.Resources into a scope chained to the parent's. DrawCanvas resolves
 * static-resource references against that scope, composes the transform, adds any hyperlink,
 * pushes clip and opacity, renders each child, then pops in reverse. RenderXPSCanvas wraps the
 * drawing in a device save and restore when the profile asks for state brackets.
 */
#include "render/XPSRenderInternal.h"

#include "geometry/XRect.h"
#include "render/XPSCommonProperties.h"
#include "render/XPSRenderContext.h"
#include "render/XPSResourceScope.h"
#include "xml/XXMLElement.h"

namespace {

struct CanvasProperties : XPSCommonProperties {
    // Owns the canvas's scope; DrawCanvas keeps the properties alive while the children render, so
    // the scope pointer they get stays valid.
    std::unique_ptr<XPSResourceScope> resources;
};

CanvasProperties ReadProperties(XPSRenderContext &context, const XPSResourceScope *scope,
                                const XXMLElement &canvas, std::string_view baseUri) {
    CanvasProperties properties;
    ReadXPSCommonAttributes(canvas, properties);
    for (const XXMLElement *child = canvas.firstChild; child; child = child->nextSibling) {
        if (ReadXPSCommonPropertyElement(*child, "Canvas", properties))
            continue;
        // The check is made again for each child, so when one Canvas.Resources parses to null a
        // later one is still tried.
        if (std::string_view(child->name) == "Canvas.Resources" && !properties.resources &&
            child->firstChild) {
            properties.resources =
                ParseResourceDictionary(context.loadedDictionaries, baseUri, *child->firstChild);
            // The parent link lets lookups that miss this dictionary continue in the enclosing
            // scope.
            if (properties.resources)
                properties.resources->parent = scope;
        }
    }
    return properties;
}

void DrawCanvas(XPSRenderContext &context, const XPSResourceScope *parentScope, const XXMLElement &canvas,
                const XRect &area, std::string_view baseUri, const XMatrix &parentCtm) {
    CanvasProperties properties = ReadProperties(context, parentScope, canvas, baseUri);
    // The scope is chosen before the static resources are applied, so the canvas's own attributes
    // can refer to its own dictionary.
    const XPSResourceScope *scope = properties.resources ? properties.resources.get() : parentScope;
    std::string_view maskBase = baseUri;
    ApplyStaticResource(scope, properties.transformText, properties.transformElement);
    ApplyStaticResource(scope, properties.clipText, properties.clipElement);
    // maskBase is passed by address so that the lookup can change the base against which the
    // mask's names resolve.
    ApplyStaticResource(scope, properties.maskText, properties.maskElement, &maskBase);

    // A canvas that cannot be inverted returns before any push, so nothing is left to pop.
    const XMatrix ctm(ReadXPSTransform(properties.transformText, properties.transformElement), parentCtm);
    if (!IsXPSMatrixInvertible(ctm))
        return;

    // The canvas's mask and link cover the whole page, in output units.
    const XRect pageBounds = XRect::Transform(context.pageMatrix, area);
    if (properties.navigateUri && context.document)
        AddXPSPageLinkFromElement(*context.document, pageBounds, baseUri, properties.navigateUri);

    const bool clipped = PushXPSClip(context, scope, ctm, properties.clipText, properties.clipElement);
    const XPSOpacityLevel opacity = PushXPSOpacity(context, scope, ctm, pageBounds, maskBase,
                                                   properties.opacityText, properties.maskElement, false);
    // Cancellation stops between children; the clip and opacity pushed above are still popped.
    for (const XXMLElement *child = canvas.firstChild; child && !context.IsCancelled();
         child = child->nextSibling)
        RenderXPSElement(context, scope, *child, area, baseUri, ctm);
    PopXPSOpacity(context, opacity);
    if (clipped)
        context.levels.PopClip();
}

} // namespace

void RenderXPSCanvas(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &canvas,
                     const XRect &area, std::string_view baseUri, const XMatrix &ctm) {
    if (!context.profile.stateBrackets) {
        DrawCanvas(context, scope, canvas, area, baseUri, ctm);
        return;
    }
    // The state is saved before any clip or opacity is pushed and restored after they are popped.
    context.levels.SaveState();
    DrawCanvas(context, scope, canvas, area, baseUri, ctm);
    context.levels.RestoreState();
}
