// What the image decoder targets do with a decoded map: read its first and last samples, so a map
// whose samples fall short of its size is caught, then drop the caller's reference.
#pragma once

#include "pixmap/XPixelMap.h"

#include <cstdint>

inline void CheckPixelMap(XPixelMap *map) {
    if (!map)
        return;
    const XPixelMapPtr owner(map);
    const int64_t samples = int64_t{map->m_Width} * map->m_Height * map->m_Channels;
    if (samples <= 0)
        return;
    if (!map->m_Samples)
        __builtin_trap();
    volatile uint8_t sink = map->m_Samples[0];
    sink = map->m_Samples[samples - 1];
    (void)sink;
}
