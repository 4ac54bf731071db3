// jxrlib's decoding of a JPEG XR file in this process. The codec can crash or stop the process on damaged
// code streams, so only the decoder program calls it (see DecodeJPEGXRToPixelMap).
#pragma once

#include <cstdint>
#include <limits>

class XPixelMap;

// The pixel map of the file (DeviceGray, DeviceRGB or DeviceCMYK, alpha premultiplied), or null when the
// container is malformed, the format is not one the loader converts or the codec gives no pixels; throws
// kAllocationFailed for an image beyond the pixel budget. An image of more than `maxPixels` pixels is
// reduced by the smallest whole factor that brings it within them, averaging blocks.
XPixelMap *DecodeJPEGXRWithCodec(const uint8_t *bytes, int64_t length,
                                 int64_t maxPixels = std::numeric_limits<int64_t>::max());
