// Images as PDF pages drawn with cairo: each page takes the image's size in points and shows the image
// upright at the page origin.
#pragma once

#include "imageio/DecodedFileImage.h"
#include "kit/KitObjects.h"

#include <cstdint>
#include <functional>
#include <vector>

typedef struct _cairo cairo_t;

// Draws the image (stored pixels with their orientation) as the next page of the cairo PDF surface of
// `cr`, sized to the image. `jpeg`, when given, holds the JPEG bytes the image was decoded from: they are
// embedded as they are when the pixels need no turning and are not CMYK. False when the pixels cannot be
// made; `size` receives the page size in points.
bool DrawImagePDFPage(cairo_t *cr, const DecodedFileImage &image, const std::vector<uint8_t> *jpeg,
                      KitSize &size);
// The PDF that `draw` makes on a cairo PDF surface, collected in `bytes`; false when drawing or cairo failed.
bool MakeCairoPDF(std::vector<uint8_t> &bytes, const std::function<bool(cairo_t *)> &draw);
// A one-page PDF of the first image in encoded bytes; empty when they cannot be decoded or drawn.
std::vector<uint8_t> MakeImagePDFPage(const std::vector<uint8_t> &encoded, KitSize &size);
