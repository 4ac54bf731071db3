// The kinds of image file the readers know, told apart by a file's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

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
