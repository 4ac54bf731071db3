// The JPEG loader over libjpeg: bytes in memory to a pixel map.
#pragma once

#include <cstdint>

class XPixelMap;

// Decodes `length` bytes of a JPEG file into a new DeviceGray, DeviceRGB or DeviceCMYK map with an alpha of
// 255 (one reference for the caller). The resolution comes from the JFIF density, else from the EXIF
// resolution tags, else 96 dpi. Throws -182 for any libjpeg error, -183 for a component count other than
// 1, 3 or 4 and -122 for an image beyond the pixel budget.
XPixelMap *DecodeJPEGToPixelMap(const uint8_t *bytes, int64_t length);
