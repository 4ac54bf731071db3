/*
 * Sends a brush element to the painter for its kind while keeping, in context.brushes, the stack
 * of brushes being painted. BrushLevel pushes the brush for the length of its painter call and
 * pops it on scope exit, exceptions included, so the stack follows the nesting of visuals and
 * masks. A brush already on that stack, or a stack at kXPSMaxBrushDepth, paints nothing.
 */
#include "render/XPSRenderInternal.h"

#include "render/XPSRenderContext.h"
#include "xml/XXMLElement.h"

#include <algorithm>

namespace {

// Marks a brush as being painted for as long as it lives.
class BrushLevel {
public:
    BrushLevel(XPSRenderContext &context, const XXMLElement &brush) : m_Context(context) {
        m_Context.brushes.push_back(&brush);
    }
    ~BrushLevel() { m_Context.brushes.pop_back(); }
    BrushLevel(const BrushLevel &) = delete;
    BrushLevel &operator=(const BrushLevel &) = delete;

private:
    XPSRenderContext &m_Context;
};

} // namespace

// Names are compared exactly, so any unmatched name, SolidColorBrush included, counts as
// SolidColor.
XMaskKind XPSBrushKind(const XXMLElement &brush) {
    const std::string_view name = brush.name;
    if (name == "ImageBrush")
        return XMaskKind::Image;
    if (name == "VisualBrush")
        return XMaskKind::Visual;
    if (name == "LinearGradientBrush")
        return XMaskKind::LinearGradient;
    if (name == "RadialGradientBrush")
        return XMaskKind::RadialGradient;
    return XMaskKind::SolidColor;
}

void PaintXPSBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                   const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke) {
    const XMaskKind kind = XPSBrushKind(brush);
    // The repeat check compares element addresses, so only the same element object counts, not
    // equal markup; a size of 16 means 16 levels are already open.
    if (kind == XMaskKind::SolidColor || context.brushes.size() >= size_t(kXPSMaxBrushDepth) ||
        std::find(context.brushes.begin(), context.brushes.end(), &brush) != context.brushes.end())
        return;
    // Held as a named object so the brush stays on the stack until the painter below returns.
    const BrushLevel level(context, brush);
    switch (kind) {
    case XMaskKind::Image:
        PaintImageBrush(context, scope, ctm, bounds, baseUri, brush, stroke);
        break;
    case XMaskKind::Visual:
        PaintVisualBrush(context, scope, ctm, bounds, baseUri, brush, stroke);
        break;
    case XMaskKind::LinearGradient:
        PaintGradientBrush(context, scope, ctm, bounds, baseUri, brush, false, stroke);
        break;
    case XMaskKind::RadialGradient:
        PaintGradientBrush(context, scope, ctm, bounds, baseUri, brush, true, stroke);
        break;
    default:
        break;
    }
}
