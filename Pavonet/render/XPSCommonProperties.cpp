/*
 * Fills XPSCommonProperties from an element: attributes as their raw text, and property elements
 * such as "Path.Clip" as their first child, for the caller to interpret.
 */
#include "render/XPSRenderInternal.h"

#include "xml/XXMLElement.h"

void ReadXPSCommonAttributes(const XXMLElement &element, XPSCommonProperties &properties) {
    properties.transformText = element.GetAttribute("RenderTransform");
    properties.clipText = element.GetAttribute("Clip");
    properties.opacityText = element.GetAttribute("Opacity");
    properties.maskText = element.GetAttribute("OpacityMask");
    properties.navigateUri = element.GetAttribute("FixedPage.NavigateUri");
    properties.name = element.GetAttribute("Name");
}

bool ReadXPSCommonPropertyElement(const XXMLElement &child, std::string_view owner,
                                  XPSCommonProperties &properties) {
    const std::string_view name = child.name;
    // The child must be named owner, then '.', then the property. For example "Canvas.Clip" with
    // owner "Canvas" yields "Clip", while "CanvasX.Clip" or a bare "Canvas" fails.
    if (name.size() <= owner.size() || !name.starts_with(owner) || name[owner.size()] != '.')
        return false;
    const std::string_view property = name.substr(owner.size() + 1);
    if (property == "RenderTransform")
        properties.transformElement = child.firstChild;
    else if (property == "Clip")
        properties.clipElement = child.firstChild;
    else if (property == "OpacityMask")
        properties.maskElement = child.firstChild;
    else
        return false;
    return true;
}
