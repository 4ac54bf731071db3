// The choice of image loader by the first bytes of an image part, and the image resource made from it.
#pragma once

#include <cstdint>
#include <limits>

class XXPSImage;

// Thrown for fewer than 8 bytes.
inline constexpr int kImageTooShort = -127;
// Thrown for a signature of no format the loaders read.
inline constexpr int kImageUnknownFormat = -129;

// A new image (one reference for the caller) from `length` bytes of a JPEG, PNG, JPEG XR or TIFF file,
// chosen by its signature. A TIFF file libtiff cannot read gives an image without pixels of 0 x 0. An
// image of more than `maxPixels` pixels is decoded smaller (a JPEG file at a scale of n/8, the others by a
// whole factor, averaging blocks) with its resolution scaled alike, so that it covers the same area; only
// an image beyond its loader's pixel budget, or a JPEG file still too large at 1/8, is refused, with the
// code its loader gives for it. Throws kImageTooShort, kImageUnknownFormat and the codes of the loaders.
XXPSImage *DecodeXPSImage(const uint8_t *bytes, int64_t length,
                          int64_t maxPixels = std::numeric_limits<int64_t>::max());
