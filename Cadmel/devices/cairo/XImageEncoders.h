// Encoders of opaque 8-bit RGBA pixels (rows of `width` x 4 bytes, alpha last) into the image file formats a
// PDF can embed as they are: JPEG, JPEG 2000 (JP2 file) and PNG. Each returns false, with `out` empty,
// when the pixels cannot be encoded.
#pragma once

#include <cstdint>
#include <vector>

// Baseline JPEG of the colour samples; `quality` 0 to 1.
bool EncodeJPEG(const uint8_t *rgba, int32_t width, int32_t height, double quality,
                std::vector<uint8_t> &out);
// JP2 file of the colour samples: lossless at quality 1, otherwise lossy with a compression ratio that grows
// as `quality` falls.
bool EncodeJPEG2000(const uint8_t *rgba, int32_t width, int32_t height, double quality,
                    std::vector<uint8_t> &out);
// PNG with alpha.
bool EncodePNG(const uint8_t *rgba, int32_t width, int32_t height, std::vector<uint8_t> &out);
