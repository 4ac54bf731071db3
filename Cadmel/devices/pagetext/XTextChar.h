// One extracted character: its Unicode value and its box in device space.
#pragma once

#include "geometry/XRect.h"

#include <cstdint>

struct XTextChar {
    XRect box;
    int32_t unicode = 0;
};
