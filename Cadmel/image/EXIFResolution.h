// A small reader of the resolution and orientation tags of an EXIF block, as a JPEG file carries it in an
// APP1 marker.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads XResolution, YResolution and ResolutionUnit from the first image directory of `data` ("Exif",
// two zero bytes, then a TIFF header). Inches and centimetres give dots per inch in `x` and `y`, and
// true; a missing tag, another unit, a value of 0 or less, or any offset outside the block gives false
// and leaves both alone.
bool ReadEXIFResolution(const uint8_t *data, size_t length, double &x, double &y);
// The Orientation tag (1 to 8) of the first image directory of `data`; 0 when there is none or it is
// out of range.
int32_t ReadEXIFOrientation(const uint8_t *data, size_t length);
