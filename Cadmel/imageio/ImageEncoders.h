// The encoders behind ImageEncoder::ForType, one per format.
#pragma once

#include "imageio/ImageEncoder.h"

#include <memory>

// 8-bit RGB baseline JPEG with a JFIF density in dots per inch.
std::unique_ptr<ImageEncoder> MakeJPEGImageEncoder();
// JP2 file over OpenJPEG, RGB or RGBA; resolution in a capture-resolution box.
std::unique_ptr<ImageEncoder> MakeJPEG2000ImageEncoder();
// 8-bit RGB or RGBA PNG with a pHYs chunk.
std::unique_ptr<ImageEncoder> MakePNGImageEncoder();
// 24-bit bottom-up BMP with a BITMAPINFOHEADER.
std::unique_ptr<ImageEncoder> MakeBMPImageEncoder();
// One-page 8-bit RGB or RGBA (unassociated alpha) TIFF.
std::unique_ptr<ImageEncoder> MakeTIFFImageEncoder();
