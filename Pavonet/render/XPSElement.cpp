/*
 * Dispatches one page-content element by name to the Path, Glyphs or Canvas renderer, or renders
 * the chosen branch of an AlternateContent. It tracks the nesting depth in the context, so
 * recursion through canvases and alternates stops at kXPSMaxElementDepth.
 */
#include "render/XPSRenderInternal.h"

#include "document/XPSDocumentInternal.h"
#include "render/XPSRenderContext.h"
#include "xml/XXMLElement.h"

namespace {

// Counts one level of nesting for as long as it lives.
class DepthLevel {
public:
    explicit DepthLevel(XPSRenderContext &context) : m_Context(context) { ++m_Context.elementDepth; }
    ~DepthLevel() { --m_Context.elementDepth; }
    DepthLevel(const DepthLevel &) = delete;
    DepthLevel &operator=(const DepthLevel &) = delete;

private:
    XPSRenderContext &m_Context;
};

} // namespace

void RenderXPSElement(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &element,
                      const XRect &area, std::string_view baseUri, const XMatrix &ctm) {
    // Checked before the depth is raised: at depth 200 the element and its descendants are
    // skipped.
    if (context.IsCancelled() || context.elementDepth >= kXPSMaxElementDepth)
        return;
    const DepthLevel level(context);
    const std::string_view name = element.name;
    if (name == "Path") {
        RenderXPSPath(context, scope, element, baseUri, ctm);
    } else if (name == "Glyphs") {
        RenderXPSGlyphs(context, scope, element, baseUri, ctm);
    } else if (name == "Canvas") {
        RenderXPSCanvas(context, scope, element, area, baseUri, ctm);
    } else if (IsMarkupCompatibilityElement(element, "AlternateContent")) {
        // The chosen alternative goes through this function again, so it counts one more level;
        // when nothing is chosen, nothing is drawn.
        if (const XXMLElement *chosen = ChooseAlternateContent(element))
            RenderXPSElement(context, scope, *chosen, area, baseUri, ctm);
    }
}
