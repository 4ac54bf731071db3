// The TIFF loader over libtiff: bytes in memory to a pixel map, or nothing.
#pragma once

#include <cstdint>
#include <limits>

class XPixelMap;

// Decodes the first image of `length` bytes of a TIFF file into a new DeviceRGB map of premultiplied
// samples (one reference for the caller). Files without a resolution keep 96 dpi. Never throws: a file
// libtiff cannot read, a zero size, a size beyond the pixel budget or `maxPixels`, or a failed read gives
// null.
XPixelMap *DecodeTIFFToPixelMap(const uint8_t *bytes, int64_t length,
                                int64_t maxPixels = std::numeric_limits<int64_t>::max());
