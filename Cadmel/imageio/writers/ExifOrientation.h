// The smallest EXIF block that carries an image orientation, for the formats that hold EXIF.
#pragma once

#include <cstdint>
#include <vector>

// A big-endian TIFF header with one directory holding Orientation (274) = `orientation`.
std::vector<uint8_t> MakeExifOrientation(int32_t orientation);
