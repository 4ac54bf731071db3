// Writing the pages of one conversion as the directories of one multi-page TIFF file.
#pragma once

#include "imageio/ImageRaster.h"

#include <cstdint>
#include <filesystem>

#include <tiffio.h>

// Opens `path` for writing with libtiff, its messages dropped; BigTIFF when `bigTIFF` is set. Null on
// failure.
TIFF *OpenMultiPageTIFF(const std::filesystem::path &path, bool bigTIFF);
// Writes the raster (RGB, gray or CMYK rows) as one LZW directory, page `pageIndex` of `pagesInRange`, with
// the resolution in inches. False when libtiff fails.
bool WriteTIFFPageRows(TIFF *tiff, const ImageRaster &raster, double resolutionX, double resolutionY,
                       int64_t pageIndex, int64_t pagesInRange);
// One page from a bitmap buffer: `model` 0 gray, 1 premultiplied A, R, G, B (turned into R, G, B in place),
// 2 C, M, Y, K; any other model writes its 4 bytes as RGB with an extra sample. Closes the file after the
// page whose index is pagesInRange - 1. False when libtiff fails.
bool WriteTIFFPage(TIFF *tiff, int32_t width, int32_t height, uint8_t *pixels, int32_t model,
                   double resolutionX, double resolutionY, int64_t pageIndex, int64_t pagesInRange,
                   bool keepAlpha);
