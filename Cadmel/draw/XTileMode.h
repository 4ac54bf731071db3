// How BeginTile repeats its cell: drawn once, repeated, or repeated with every other cell mirrored across
// x, y or both.
#pragma once

#include <cstdint>

enum class XTileMode : int32_t { None = 0, Tile = 1, FlipX = 2, FlipY = 3, FlipXY = 4 };
