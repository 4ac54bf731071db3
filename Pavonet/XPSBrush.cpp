#include "XPSBrush.h"

#include "draw/XDrawingContext.h"
#include "xml/XXMLElement.h"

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

void PaintXPSBrush(XPSRenderContext &, const XPSResourceScope *, const XMatrix &, const XRect &,
                   std::string_view, const XXMLElement &, int32_t) {}
