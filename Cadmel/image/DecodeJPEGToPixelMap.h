// The JPEG loader over libjpeg: bytes in memory to a pixel map.
#pragma once

#include <cstdint>
#include <limits>

class XPixelMap;

// Thrown for any error libjpeg reports.
inline constexpr int kJPEGLibraryError = -182;
// Thrown for a component count other than 1, 3 or 4.
inline constexpr int kJPEGBadComponentCount = -183;

// Decodes `length` bytes of a JPEG file into a new DeviceGray, DeviceRGB or DeviceCMYK map with an alpha of
// 255 (one reference for the caller). The resolution comes from the JFIF density, else from the EXIF
// resolution tags, else 96 dpi. An image of more than `maxPixels` pixels is decoded at the largest of the
// scales 7/8 to 1/8 that fits, its resolution scaled with it. Throws kJPEGLibraryError (also when the
// decoder's working memory would pass its limit), kJPEGBadComponentCount and kAllocationFailed for an image
// beyond the pixel budget or beyond `maxPixels` at 1/8.
XPixelMap *DecodeJPEGToPixelMap(const uint8_t *bytes, int64_t length,
                                int64_t maxPixels = std::numeric_limits<int64_t>::max());
