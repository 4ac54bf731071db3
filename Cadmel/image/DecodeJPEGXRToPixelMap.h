// The JPEG XR loader over jxrlib: bytes in memory to a pixel map, or nothing.
#pragma once

#include <cstdint>
#include <limits>

class XPixelMap;

// Decodes `length` bytes of a JPEG XR file into a new DeviceGray, DeviceRGB or DeviceCMYK map (one
// reference for the caller); formats with alpha deliver it premultiplied, others an alpha of 255. The codec
// runs in the decoder program (JPEGXRDecoderProgramPath). Gives null when the container is malformed, the
// pixel format is not one the loader converts, the codec delivers no pixels or the program cannot be
// started or ends without an answer (a codec that fails, crashes or passes its limits included); throws
// kAllocationFailed for an image beyond the pixel budget. An image of more than `maxPixels` pixels comes
// back reduced by the smallest whole factor that brings it within them, with its resolution scaled alike.
XPixelMap *DecodeJPEGXRToPixelMap(const uint8_t *bytes, int64_t length,
                                  int64_t maxPixels = std::numeric_limits<int64_t>::max());
