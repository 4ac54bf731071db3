// JPEG decoding and encoding between byte buffers in memory, over libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes a JPEG: colour model 1 gray, 2 RGB or 4 CMYK; a new buffer (freed with `free`) of components x
// width x height bytes; the resolution from a JFIF density (left as it was without one). A file cut short
// ends as if an end marker followed. 0 on success, 1 on failure; a buffer allocated before a failure is
// left in `pixels` for the caller to free. A picture beyond kWholeRasterBudget bytes fails before any
// allocation. `reserved` is not used.
int DecodeJPEGFromMemory(const uint8_t *bytes, size_t length, int32_t *colorModel, int32_t reserved,
                         uint8_t **pixels, size_t *pixelSize, int32_t *width, int32_t *height,
                         double *resolutionX, double *resolutionY);
// Encodes rows of `components` samples in libjpeg colour space `colorSpace` (4 CMYK) with a JFIF density
// of the truncated resolutions at `quality` 0 to 100 into a new buffer (freed with `free`). On an encoder
// error the buffer is null and the size 0.
void EncodeJPEGToMemory(int32_t width, int32_t height, const uint8_t *pixels, int32_t colorSpace,
                        int32_t components, uint8_t **buffer, double resolutionX, double resolutionY,
                        size_t *bufferSize, int32_t quality);
