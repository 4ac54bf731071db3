#include "imageio/ImageDecoder.h"

#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "imageio/ImageDecoders.h"

#include <cstring>

ImageFileKind DetectImageFileKind(const uint8_t *bytes, size_t length) {
    const auto startsWith = [&](const char *signature, size_t size) {
        return length >= size && std::memcmp(bytes, signature, size) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return ImageFileKind::JPEG;
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return ImageFileKind::PNG;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) || startsWith("MM\0+", 4))
        return ImageFileKind::TIFF;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return ImageFileKind::GIF;
    if (startsWith("BM", 2))
        return ImageFileKind::BMP;
    if (startsWith("\0\0\1\0", 4))
        return ImageFileKind::ICO;
    if (startsWith("\0\0\0\x0CjP  \r\n\x87\n", 12) || startsWith("\xFF\x4F\xFF\x51", 4))
        return ImageFileKind::JPEG2000;
    if (length >= 12 && startsWith("RIFF", 4) && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return ImageFileKind::WebP;
    return ImageFileKind::Unknown;
}

std::vector<DecodedFileImage> DecodeImageFile(const uint8_t *bytes, size_t length) {
    if (!bytes || length < 8)
        XThrow(kImageTooShort);
    std::vector<DecodedFileImage> images;
    switch (DetectImageFileKind(bytes, length)) {
    case ImageFileKind::JPEG:
        images.push_back(DecodeJPEGImage(bytes, length));
        break;
    case ImageFileKind::PNG:
        images.push_back(DecodePNGImage(bytes, length));
        break;
    case ImageFileKind::TIFF:
        images = DecodeTIFFImages(bytes, length);
        break;
    case ImageFileKind::GIF:
        images = DecodeGIFImages(bytes, length);
        break;
    case ImageFileKind::BMP:
        images.push_back(DecodeBMPImage(bytes, length));
        break;
    case ImageFileKind::JPEG2000:
        images.push_back(DecodeJPEG2000Image(bytes, length));
        break;
    case ImageFileKind::ICO:
        images = DecodeICOImages(bytes, length);
        break;
    default:
        XThrow(kImageUnknownFormat);
    }
    return images;
}
