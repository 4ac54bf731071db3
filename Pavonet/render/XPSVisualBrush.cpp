/*
 * Finds a VisualBrush's visual and hands it to the shared tile painter together with the brush and
 * base URI. The content's image fields keep their defaults, so it is painted as a visual.
 */
#include "render/XPSRenderInternal.h"

#include "render/XPSResourceScope.h"
#include "xml/XXMLElement.h"

void PaintVisualBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                      const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke) {
    const char *visualText = brush.GetAttribute("Visual");
    const XXMLElement *visual = nullptr;
    for (const XXMLElement *child = brush.firstChild; child; child = child->nextSibling) {
        if (child->name == "VisualBrush.Visual") {
            visual = child->firstChild;
            break;
        }
    }
    // ApplyStaticResource gets the "Visual" attribute text and the child found so far; whatever
    // visual is left afterwards is drawn, and none means nothing is painted.
    ApplyStaticResource(scope, visualText, visual);
    if (!visual)
        return;
    XPSTileContent content;
    content.baseUri = baseUri;
    content.brush = &brush;
    content.visual = visual;
    PaintTileBrush(context, scope, ctm, bounds, content, stroke);
}
