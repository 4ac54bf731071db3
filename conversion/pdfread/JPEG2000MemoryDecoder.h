// JPEG 2000 decoding from a byte buffer in memory, over OpenJPEG.
#pragma once

#include <cstdint>
#include <vector>

// Decodes a raw codestream (data starting FF 4F) or a JP2 file into 8-bit samples, pixels interleaved, rows
// packed: colour channels (gray, RGB or CMYK) plus one extra channel for RGBA, gray with alpha, or more
// than four components. `colorModel` is set to 1 gray, 2 RGB or 3 CMYK when it is 0 on entry;
// `components` receives the image's component count; `iccProfile` (when not null) the embedded profile,
// empty without one. 0 on success, -1 for short data, an undecodable stream, components of unequal size
// or precision, or an image too large. `reserved1` and `reserved2` are not used.
int DecodeJPEG2000FromData(const std::vector<uint8_t> &data, std::vector<uint8_t> *pixels, int32_t reserved1,
                           int32_t reserved2, int32_t *colorModel, int32_t *components,
                           std::vector<uint8_t> *iccProfile);
