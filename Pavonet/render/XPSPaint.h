// A fill or stroke of a Path or Glyphs element: a colour text, a SolidColorBrush (a colour with an
// opacity) or a painted brush, with the base its relative names resolve against.
#pragma once

#include <string_view>

class XXMLElement;

struct XPSPaint {
    const char *colorText = nullptr;
    double colorOpacity = 1;
    const XXMLElement *brush = nullptr;
    std::string_view baseUri;

    bool HasColor() const { return colorText != nullptr; }
    bool Present() const { return colorText || brush; }
};
