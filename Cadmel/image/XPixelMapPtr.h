// Ownership of one pixel-map reference while a loader builds the map: released on every way out.
#pragma once

#include "pixmap/XPixelMap.h"

#include <memory>

struct XPixelMapReleaser {
    void operator()(XPixelMap *map) const { map->Release(); }
};

using XPixelMapPtr = std::unique_ptr<XPixelMap, XPixelMapReleaser>;
