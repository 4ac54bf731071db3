// The readers behind DecodeImageFile, one per format. Each throws the codes DecodeImageFile lists; the
// readers of several images hand them on one at a time and keep to the limits of the hand-over.
#pragma once

#include "imageio/DecodedFileImage.h"
#include "imageio/ImageFileBudget.h"
#include "imageio/readers/DecodedImageHandOver.h"

#include <cstddef>
#include <cstdint>

// Gray, RGB or CMYK baseline or progressive JPEG with its JFIF or EXIF resolution and EXIF orientation.
DecodedFileImage DecodeJPEGImage(const uint8_t *bytes, size_t length);
// Any PNG; 16-bit samples keep their high byte, gray with alpha becomes RGB with alpha.
DecodedFileImage DecodePNGImage(const uint8_t *bytes, size_t length, int *decoderCode = nullptr);
// Bytes a PNG will take once decoded, four a pixel, from its header (checked against the pixel budget); 0
// when it has none.
int64_t PNGDecodedBytes(const uint8_t *bytes, size_t length);
// Every directory of a TIFF file as RGB with alpha where the file has it, gray or CMYK where it is such.
void DecodeTIFFImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out);
// Every frame of a GIF as it shows on its logical screen (earlier frames beneath, disposed of as they ask);
// transparent pixels give alpha. The frames are drawn on one screen, which becomes the last image handed on;
// each earlier one is a copy, handed on once the next frame is drawn whole.
void DecodeGIFImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out);
// An uncompressed or bit-field BMP of 1, 4, 8, 24 or 32 bits.
DecodedFileImage DecodeBMPImage(const uint8_t *bytes, size_t length);
// A device-independent bitmap without its file header, as icons hold them: `iconMask` means the height
// counts the colour rows and the AND mask rows, which give alpha.
DecodedFileImage DecodeDIBImage(const uint8_t *bytes, size_t length, bool iconMask);
// Every entry of a Windows icon file (PNG or bitmap).
void DecodeICOImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out);
// A JPEG 2000 file (JP2 box structure or bare codestream): gray, gray with alpha, RGB, RGB with alpha or
// CMYK; the size is checked against the pixel budget before the codec decodes anything.
DecodedFileImage DecodeJPEG2000Image(const uint8_t *bytes, size_t length);
// The composite image of a Photoshop file (PSD or large-document PSB): bitmap, gray, indexed, RGB or CMYK
// of 1, 8 or 16 bits, raw or PackBits; one channel more than the mode needs is alpha.
DecodedFileImage DecodePSDImage(const uint8_t *bytes, size_t length);
// Every image of an Apple icon file in file order: PNG and JPEG 2000 entries, the classic 24-bit entries
// with their 8-bit masks as alpha, and ARGB entries; other entries are skipped.
void DecodeICNSImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out);
// A TGA image: colour-mapped, true-colour or gray, raw or run-length, in any origin; alpha where the
// attribute bits and the extension area say so.
DecodedFileImage DecodeTGAImage(const uint8_t *bytes, size_t length);
// An SGI image: verbatim or run-length, 8 or 16 bits, gray, gray with alpha, RGB or RGBA.
DecodedFileImage DecodeSGIImage(const uint8_t *bytes, size_t length);
// A JPEG XR file through the decoder program: gray, RGB or CMYK, with alpha where a pixel is not opaque.
DecodedFileImage DecodeJPEGXRImage(const uint8_t *bytes, size_t length);
// The first part of an OpenEXR file (scan lines or tiles, any of the library's compressions): linear light
// to 8-bit sRGB-encoded samples, luminance alone to gray, alpha kept; the headers are checked before the
// library reads them.
DecodedFileImage DecodeOpenEXRImage(const uint8_t *bytes, size_t length);
