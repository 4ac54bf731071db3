// The bitmap representation road of encoding: an image's decoded representation written as the bitmap
// file type of a format with that road's small property set.
#pragma once

#include "imageio/ImageProperties.h"
#include "kit/ImageConversionContext.h"
#include "kit/KitImage.h"

#include <cstdint>
#include <memory>
#include <vector>

// The first bitmap representation of an image: its first representation, since every representation the
// kit reads is a decoded bitmap; null without an image or a representation.
std::shared_ptr<KitImageRep> GetBitmapRepresentation(const KitImage *image);
// The bitmap road's properties: LZW compression for formats 10, 13 and 23, the lossy quality for 3 and 4,
// and the representation's own resolution; nothing else.
ImageProperties CreateBitmapRepresentationProperties(const ImageConversionContext &context,
                                                     const KitImageRep &representation);
// The representation encoded as the bitmap file type of the context's format (GetBitmapFileType) with
// those properties; false when it cannot be encoded.
bool EncodeBitmapRepresentation(const ImageConversionContext &context, const KitImageRep &representation,
                                std::vector<uint8_t> &data);
// The source image's bitmap representation (it becomes currentRepresentation when none is set) encoded
// into `data`. With resolutionFromSource the resolutions become the current representation's own and
// formats 2, 3, 4, 7, 10, 11 and 13 take the bitmap road; otherwise the image is encoded as
// EncodeImageToData encodes. True when data came out.
bool EncodeFirstBitmapRepresentation(ImageConversionContext &context, std::vector<uint8_t> &data);
