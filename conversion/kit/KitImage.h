// The kit's image objects: an image read from a file with its representations (one per image the file
// holds), and the PDF file read as an image.
#pragma once

#include "imageio/DecodedFileImage.h"
#include "kit/KitObjects.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace poppler {
class document;
}

// The size in points of a decoded image at its resolution (72 dots per inch where it has none).
KitSize ImageSizeInPoints(const DecodedFileImage &image);

// One image of a file, decoded: its pixels as stored with their resolution and EXIF orientation.
class KitImageRep {
public:
    DecodedFileImage image;

    int32_t PixelWidth() const { return image.width; }
    int32_t PixelHeight() const { return image.height; }
    // The size in points at the image's resolution.
    KitSize Size() const { return ImageSizeInPoints(image); }
    bool HasAlpha() const { return image.hasAlpha; }
};

class KitImage {
public:
    std::filesystem::path url;
    // The image format code of the file it was read from; 0 when not a code of the table.
    int32_t sourceFormat = 0;
    std::vector<std::shared_ptr<KitImageRep>> representations;
};

// A PDF file read whole, for converting its pages as images.
class KitPDFImageRep {
public:
    ~KitPDFImageRep();

    std::vector<char> bytes;
    std::unique_ptr<poppler::document> document;
};
