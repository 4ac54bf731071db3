// The kit's image format codes: their type identifiers, file extensions and what each format can hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kImageFormatPhotoshop = 1;
inline constexpr int32_t kImageFormatGIF = 2;
inline constexpr int32_t kImageFormatJPEG2000 = 3;
inline constexpr int32_t kImageFormatJPEG = 4;
inline constexpr int32_t kImageFormatOpenEXR = 5;
inline constexpr int32_t kImageFormatAppleIcon = 6;
inline constexpr int32_t kImageFormatPNG = 7;
inline constexpr int32_t kImageFormatPDF = 8;
inline constexpr int32_t kImageFormatTGA = 9;
inline constexpr int32_t kImageFormatTIFF = 10;
inline constexpr int32_t kImageFormatBMP = 11;
inline constexpr int32_t kImageFormatSGI = 12;
inline constexpr int32_t kImageFormatTIFFCMYK = 13;
inline constexpr int32_t kImageFormatPICT = 14;
inline constexpr int32_t kImageFormatIllustrator = 15;
inline constexpr int32_t kImageFormatMacPaint = 16;
inline constexpr int32_t kImageFormatQuickTimeImage = 17;
inline constexpr int32_t kImageFormatWindowsIcon = 18;
inline constexpr int32_t kImageFormatXBitmap = 19;
inline constexpr int32_t kImageFormatFlashPix = 20;
inline constexpr int32_t kImageFormatFax = 21;
inline constexpr int32_t kImageFormatCameraRaw = 22;
inline constexpr int32_t kImageFormatMultiPageTIFF = 23;
inline constexpr int32_t kImageFormatWebP = 24;

// The output type identifier of a format code; "public.jpeg" for codes outside the table. WebP has none
// of its own and is written as TIFF first.
std::string_view GetFormatUTI(int32_t code);
// The code of a type identifier, 0 when it is not in the table; with `inputOnly` only the formats that
// are also read (Photoshop to Apple icon) are recognised.
int32_t GetImageFormatForUTI(std::string_view identifier, bool inputOnly);
// Element `code` of the "ImageExtension" resource; empty when the resource or the element is missing.
std::string GetImageFileExtension(int32_t code);

// Formats whose files carry metadata (false outside 1 to 13).
bool ImageFormatSupportsMetadata(int32_t code);
// Formats a bitmap representation can write (false outside 2 to 13).
bool ImageFormatIsBitmapWritable(int32_t code);
// Formats that keep an alpha channel (false outside 2 to 10).
bool ImageFormatKeepsAlpha(int32_t code);
// The side of the square an image becomes in the icon formats, the largest each holds: 1024 for the Apple
// icon, 256 for the Windows icon; 0 for every other code.
int32_t ImageFormatIconSide(int32_t code);

enum class BitmapFileType { GIF, JPEG2000, PNG, TIFF, BMP, JPEG };
// The bitmap file type a code is written as: JPEG for every code without one of its own.
BitmapFileType GetBitmapFileType(int32_t code);
