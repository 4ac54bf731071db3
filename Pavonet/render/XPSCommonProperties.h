// The attributes and property elements that Canvas, Path and Glyphs share: render transform, clip,
// opacity, opacity mask, hyperlink and name.
#pragma once

#include <string_view>

class XXMLElement;

struct XPSCommonProperties {
    const char *transformText = nullptr;
    const char *clipText = nullptr;
    const char *opacityText = nullptr;
    const char *maskText = nullptr;
    const char *navigateUri = nullptr;
    const char *name = nullptr;
    const XXMLElement *transformElement = nullptr;
    const XXMLElement *clipElement = nullptr;
    const XXMLElement *maskElement = nullptr;
};

// Reads the shared attributes of `element`.
void ReadXPSCommonAttributes(const XXMLElement &element, XPSCommonProperties &properties);

// When `child` is a shared property element of an element named `owner` (`owner`.RenderTransform,
// `owner`.Clip or `owner`.OpacityMask), keeps its content and returns true.
bool ReadXPSCommonPropertyElement(const XXMLElement &child, std::string_view owner,
                                  XPSCommonProperties &properties);
