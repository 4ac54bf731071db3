// Reading the source of the image converters: every image of an image file (WebP through a temporary
// TIFF file), a PDF file as an image, encoded bytes back into an image, and the accessors of the
// representation being converted.
#pragma once

#include "kit/ImageFormatOfURL.h"

#include "kit/ImageConversionContext.h"
#include "kit/KitImage.h"
#include "kit/SourceFileBytes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The image of a file with every representation it holds (the first `maxImages` of them). Throws
// kSourceFileUnreadable, kSourceFileTooLarge and the codes of DecodeImageFile (ImageDecoder.h); WebP files
// are not read here.
std::shared_ptr<KitImage> ReadImageFile(const std::filesystem::path &url,
                                        size_t maxImages = std::numeric_limits<size_t>::max());

// Reads the first image of the file into the context as its only and current representation, a WebP file
// as ForEachSourceImage does; sourceURL becomes the URL. True when an image was read.
bool LoadSourceImage(ImageConversionContext &context, const std::filesystem::path &url);
// Decodes the file's images (the first `maxImages` of them) one at a time; a WebP file (by its extension
// or its signature) is decoded into a temporary TIFF file first, which becomes the source (sourceURL) and
// is deleted with the context. Each image becomes the context's only and current representation while
// `each` runs, told whether another follows, and is released after it; `each` returns false to stop.
// False when the file cannot be read, or when a decoding failed or `each` threw after images were handed
// on.
bool ForEachSourceImage(ImageConversionContext &context, const std::filesystem::path &url, size_t maxImages,
                        const std::function<bool(bool more)> &each);
// Reads a PDF file into pdfImageRep; false when it cannot be read and no representation was there.
bool LoadSourcePDFImageRep(ImageConversionContext &context, const std::filesystem::path &url);
// The first image of encoded bytes; false when none can be read.
bool CreateImageFromData(const std::vector<uint8_t> &data, std::shared_ptr<KitImageRep> &image);

// Of the current representation (0 or false without one).
int32_t CurrentPixelWidth(const ImageConversionContext &context);
int32_t CurrentPixelHeight(const ImageConversionContext &context);
KitSize CurrentSizeInPoints(const ImageConversionContext &context);
bool CurrentHasAlpha(const ImageConversionContext &context);
// Pixel width over width in points, times 72 (likewise vertically); 72 without a representation.
double SourceResolutionX(const ImageConversionContext &context);
double SourceResolutionY(const ImageConversionContext &context);
