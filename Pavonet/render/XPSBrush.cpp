#include "render/XPSRenderInternal.h"

#include "draw/XDrawingContext.h"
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

int32_t XPSBrushKind(const XXMLElement &brush) {
    const std::string_view name = brush.name;
    if (name == "ImageBrush")
        return XDrawingContext::kMaskImage;
    if (name == "VisualBrush")
        return XDrawingContext::kMaskVisual;
    if (name == "LinearGradientBrush")
        return XDrawingContext::kMaskLinearGradient;
    if (name == "RadialGradientBrush")
        return XDrawingContext::kMaskRadialGradient;
    return XDrawingContext::kMaskSolidColor;
}

void PaintXPSBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                   const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, int32_t stroke) {
    const int32_t kind = XPSBrushKind(brush);
    if (kind == XDrawingContext::kMaskSolidColor || context.brushes.size() >= size_t(kXPSMaxBrushDepth) ||
        std::find(context.brushes.begin(), context.brushes.end(), &brush) != context.brushes.end())
        return;
    const BrushLevel level(context, brush);
    switch (kind) {
    case XDrawingContext::kMaskImage:
        PaintImageBrush(context, scope, ctm, bounds, baseUri, brush, stroke);
        break;
    case XDrawingContext::kMaskVisual:
        PaintVisualBrush(context, scope, ctm, bounds, baseUri, brush, stroke);
        break;
    case XDrawingContext::kMaskLinearGradient:
        PaintGradientBrush(context, scope, ctm, bounds, baseUri, brush, 0, stroke);
        break;
    case XDrawingContext::kMaskRadialGradient:
        PaintGradientBrush(context, scope, ctm, bounds, baseUri, brush, 1, stroke);
        break;
    default:
        break;
    }
}
