// The JPEG loader over libjpeg: bytes in memory to a pixel map.
#pragma once

#include <cstdint>

class XPixelMap;

// Thrown for any error libjpeg reports.
inline constexpr int kJPEGLibraryError = -182;
// Thrown for a component count other than 1, 3 or 4.
inline constexpr int kJPEGBadComponentCount = -183;

// Decodes `length` bytes of a JPEG file into a new DeviceGray, DeviceRGB or DeviceCMYK map with an alpha of
// 255 (one reference for the caller). The resolution comes from the JFIF density, else from the EXIF
// resolution tags, else 96 dpi. Throws kJPEGLibraryError, kJPEGBadComponentCount and kAllocationFailed for an
// image beyond the pixel budget.
XPixelMap *DecodeJPEGToPixelMap(const uint8_t *bytes, int64_t length);
