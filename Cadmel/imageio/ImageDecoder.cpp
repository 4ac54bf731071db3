#include "imageio/ImageDecoder.h"

#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "imageio/readers/ImageDecoders.h"

std::vector<DecodedFileImage> DecodeImageFile(const uint8_t *bytes, size_t length,
                                              const ImageDecodeLimits &limits) {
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
        images = DecodeTIFFImages(bytes, length, limits);
        break;
    case ImageFileKind::GIF:
        images = DecodeGIFImages(bytes, length, limits);
        break;
    case ImageFileKind::BMP:
        images.push_back(DecodeBMPImage(bytes, length));
        break;
    case ImageFileKind::JPEG2000:
        images.push_back(DecodeJPEG2000Image(bytes, length));
        break;
    case ImageFileKind::ICO:
        images = DecodeICOImages(bytes, length, limits);
        break;
    case ImageFileKind::TGA:
        images.push_back(DecodeTGAImage(bytes, length));
        break;
    case ImageFileKind::SGI:
        images.push_back(DecodeSGIImage(bytes, length));
        break;
    case ImageFileKind::PSD:
        images.push_back(DecodePSDImage(bytes, length));
        break;
    case ImageFileKind::ICNS:
        images = DecodeICNSImages(bytes, length, limits);
        break;
    case ImageFileKind::JPEGXR:
        images.push_back(DecodeJPEGXRImage(bytes, length));
        break;
    case ImageFileKind::OpenEXR:
        images.push_back(DecodeOpenEXRImage(bytes, length));
        break;
    default:
        XThrow(kImageUnknownFormat);
    }
    return images;
}
