// The TIFF loader over libtiff: bytes in memory to a pixel map, or nothing.
#pragma once

#include <cstdint>
#include <limits>

class XPixelMap;

// Decodes the first image of `length` bytes of a TIFF file into a new DeviceRGB map of premultiplied
// samples (one reference for the caller), band by band; an image of more than `maxPixels` pixels is
// reduced by the smallest whole factor that brings it within them, averaging blocks, with its resolution
// scaled alike. Files without a resolution keep 96 dpi. A file libtiff cannot read, a zero size or a
// failed read gives null; an image beyond the pixel budget (more than 2^30 pixels, or a side beyond 2^20)
// throws kAllocationFailed.
XPixelMap *DecodeTIFFToPixelMap(const uint8_t *bytes, int64_t length,
                                int64_t maxPixels = std::numeric_limits<int64_t>::max());
