// Our reader interface over the native codecs and our own small readers: every image of an image file in
// memory, the format chosen by its first bytes.
#pragma once

#include "imageio/DecodedFileImage.h"
#include "imageio/DecodedImageSink.h"
#include "imageio/ImageFileBudget.h"
#include "imageio/ImageFileKind.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The images of the file in order (the pages of a TIFF file, the entries of an icon file, the frames of a
// GIF), the first `limits.maxImages` of them. Sizes are checked against the pixel budget before anything is
// allocated, and what a reader holds at once (the images kept, its canvas and buffers) against
// `limits.maxBytes`. Throws kImageTooShort and kImageUnknownFormat (DecodeXPSImage.h), kImageFileDamaged, and
// kAllocationFailed beyond either. WebP files are not read here (the kit turns them into TIFF first).
std::vector<DecodedFileImage> DecodeImageFile(const uint8_t *bytes, size_t length,
                                              const ImageDecodeLimits &limits = {});
// The same images in the same order, each handed to `sink` as soon as it is decoded and the reader knows
// whether another follows. The reader keeps none it handed on, so the budget counts one image at a time
// beside the reader's canvas and buffers. Throws as DecodeImageFile; images handed before a throw stay
// handed.
void DecodeImageFileEach(const uint8_t *bytes, size_t length, const ImageDecodeLimits &limits,
                         const DecodedImageSink &sink);
