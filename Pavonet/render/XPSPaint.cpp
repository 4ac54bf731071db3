#include "render/XPSRenderInternal.h"

#include "package/XPSPackageInternal.h"
#include "render/XPSColor.h"
#include "render/XPSPaint.h"
#include "xml/XXMLElement.h"

#include <algorithm>

XPSPaint ReadXPSPaint(const char *text, const XXMLElement *element, std::string_view baseUri) {
    XPSPaint paint;
    paint.baseUri = baseUri;
    paint.colorText = text;
    if (element && element->name == "SolidColorBrush") {
        paint.colorText = element->GetAttribute("Color");
        if (const char *opacity = element->GetAttribute("Opacity"))
            paint.colorOpacity = std::clamp(ParseXPSDouble(opacity), 0.0, 1.0);
    } else if (element) {
        paint.brush = element;
    }
    return paint;
}

XPSColor SetXPSPaintColor(XPSRenderContext &context, const XPSPaint &paint) {
    XPSColor color = ParseXPSColor(context, paint.baseUri, paint.colorText);
    color.alpha *= paint.colorOpacity;
    SetXPSColor(context, color);
    return color;
}
