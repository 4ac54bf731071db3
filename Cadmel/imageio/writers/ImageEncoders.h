// The encoders behind ImageEncoder::ForType, one per format.
#pragma once

#include "imageio/ImageEncoder.h"

#include <memory>

// 8-bit RGB, gray or CMYK (inverted, with the Adobe marker) baseline JPEG with a JFIF density in dots per
// inch and an EXIF orientation.
std::unique_ptr<ImageEncoder> MakeJPEGImageEncoder();
// JP2 file over OpenJPEG, RGB, RGBA or gray; resolution in a capture-resolution box.
std::unique_ptr<ImageEncoder> MakeJPEG2000ImageEncoder();
// 8-bit RGB, RGBA or gray PNG with a pHYs chunk and an eXIf orientation.
std::unique_ptr<ImageEncoder> MakePNGImageEncoder();
// 24-bit bottom-up BMP with a BITMAPINFOHEADER.
std::unique_ptr<ImageEncoder> MakeBMPImageEncoder();
// One-page 8-bit RGB, RGBA (unassociated alpha), gray or CMYK TIFF.
std::unique_ptr<ImageEncoder> MakeTIFFImageEncoder();
// One-page bilevel TIFF in CCITT group 4, black where the pixels are darker than middle gray.
std::unique_ptr<ImageEncoder> MakeFaxImageEncoder();
// Flat Photoshop file: raw planes of RGB, RGBA, gray or CMYK with a resolution resource.
std::unique_ptr<ImageEncoder> MakePSDImageEncoder();
// GIF 89a: 256 grays, or a median-cut palette of the colours.
std::unique_ptr<ImageEncoder> MakeGIFImageEncoder();
// Half-float OpenEXR in linear light: RGB, RGBA or luminance.
std::unique_ptr<ImageEncoder> MakeOpenEXRImageEncoder();
// Apple icon file holding one PNG of a square size the format names (16 to 1024).
std::unique_ptr<ImageEncoder> MakeICNSImageEncoder();
// Windows icon file holding one PNG of at most 256 x 256 pixels.
std::unique_ptr<ImageEncoder> MakeICOImageEncoder();
// Uncompressed top-down TGA: RGB, RGBA or gray.
std::unique_ptr<ImageEncoder> MakeTGAImageEncoder();
// Uncompressed SGI image: RGB, RGBA or gray.
std::unique_ptr<ImageEncoder> MakeSGIImageEncoder();
// X bitmap C source, set where the pixels are darker than middle gray.
std::unique_ptr<ImageEncoder> MakeXBMImageEncoder();
// Lossy WebP of RGB or RGBA at the given quality.
std::unique_ptr<ImageEncoder> MakeWebPImageEncoder();
// One-page PDF showing the image upright at its resolution (72 dots per inch without one): RGB, gray or
// CMYK samples compressed with Flate, alpha as a soft mask.
std::unique_ptr<ImageEncoder> MakePDFImageEncoder();
