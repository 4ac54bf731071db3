// The content of a tile brush (ImageBrush or VisualBrush), as the tile code paints it.
#pragma once

#include <string_view>

class XXMLElement;
class XXPSImage;

// What one brush paints: its image, or its visual drawn with names relative to `baseUri`.
struct XPSTileContent {
    std::string_view baseUri;
    const XXMLElement *brush = nullptr;
    XXPSImage *image = nullptr;
    const XXMLElement *visual = nullptr;
    bool isImage = false;
};
