// The attributes and property elements that Canvas, Path and Glyphs share: render transform, clip,
// opacity, opacity mask, hyperlink and name.
#pragma once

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
