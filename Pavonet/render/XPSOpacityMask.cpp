#include "render/XPSRenderInternal.h"

#include "package/XPSPackageInternal.h"
#include "render/XPSColor.h"
#include "render/XPSRenderContext.h"
#include "xml/XXMLElement.h"

#include <algorithm>

namespace {

double ReadOpacity(const char *text) {
    return text ? std::clamp(ParseXPSDouble(text), 0.0, 1.0) : 1.0;
}

} // namespace

XPSOpacityLevel PushXPSOpacity(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                               const XRect &bounds, std::string_view baseUri, const char *opacityText,
                               const XXMLElement *maskElement, bool callerDrawsMask) {
    XPSOpacityLevel level;
    if (!opacityText && !maskElement)
        return level;
    level.active = true;

    double factor = ReadOpacity(opacityText);
    if (maskElement && maskElement->name == "SolidColorBrush") {
        factor *= ReadOpacity(maskElement->GetAttribute("Opacity"));
        if (const char *color = maskElement->GetAttribute("Color"))
            factor *= ParseXPSColor(context, baseUri, color).alpha;
        maskElement = nullptr;
    }

    if (context.opacityDepth + 1 < XPSRenderContext::kOpacityStackSize) {
        context.opacityStack[size_t(context.opacityDepth + 1)] = factor * context.Opacity();
        ++context.opacityDepth;
        level.raised = true;
    } else {
        level.replaced = context.Opacity();
        context.opacityStack[size_t(context.opacityDepth)] *= factor;
    }

    const XMaskKind kind = maskElement ? XPSBrushKind(*maskElement) : XMaskKind::SolidColor;
    if (kind == XMaskKind::SolidColor)
        return level;
    if (callerDrawsMask) {
        level.mask = maskElement;
        return level;
    }
    context.levels.BeginMask(bounds, false, nullptr, {}, kind);
    level.maskBegun = true;
    PaintXPSBrush(context, scope, ctm, bounds, baseUri, *maskElement, false);
    context.levels.EndMask();
    return level;
}

void PopXPSOpacity(XPSRenderContext &context, const XPSOpacityLevel &level) {
    if (!level.active)
        return;
    if (level.raised)
        --context.opacityDepth;
    else
        context.opacityStack[size_t(context.opacityDepth)] = level.replaced;
    if (level.maskBegun)
        context.levels.PopMask();
}
