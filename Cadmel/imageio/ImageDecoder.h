// Our reader interface over the native codecs and our own small readers: every image of an image file in
// memory, the format chosen by its first bytes.
#pragma once

#include "imageio/DecodedFileImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Thrown for a file the reader of its format finds damaged or cannot decode.
inline constexpr int kImageFileDamaged = -184;

enum class ImageFileKind {
    Unknown,
    JPEG,
    PNG,
    TIFF,
    GIF,
    BMP,
    ICO,
    WebP,
    JPEG2000,
    JPEGXR,
    PSD,
    OpenEXR,
    ICNS,
    SGI,
    TGA
};

// The kind of a file by its signature; TGA, which has none, by a plausible header, tried last.
ImageFileKind DetectImageFileKind(const uint8_t *bytes, size_t length);

// Every image of the file in order (the pages of a TIFF file, the entries of an icon file, the frames of a
// GIF). Sizes are checked against the pixel budget before anything is allocated. Throws kImageTooShort and
// kImageUnknownFormat (DecodeXPSImage.h), kImageFileDamaged, and kAllocationFailed for an image beyond
// the budget (also for the images of one file together). WebP files are not read here (the kit turns them
// into TIFF first).
std::vector<DecodedFileImage> DecodeImageFile(const uint8_t *bytes, size_t length);
