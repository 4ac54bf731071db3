// A file's icon as a desktop shows it: the first page of an XPS document drawn by the raster road,
// fitted into a square and centred on transparency.
#pragma once

#include "pixmap/XPixelMap.h"

#include <cstdint>
#include <filesystem>

inline constexpr int32_t kQuickLookIconSide = 256;

// A DeviceRGB map of kQuickLookIconSide pixels square with premultiplied alpha last; null when the file
// is not an XPS document whose first page can be drawn.
XPixelMapPtr GetQuickLookIcon(const std::filesystem::path &path);
