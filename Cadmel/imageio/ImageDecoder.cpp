/*
 * Picks a reader by a file's first bytes and hands its images to a sink. Readers of formats that
 * may hold several images pass them through a DecodedImageHandOver, which applies the limits; the
 * others give their one image to the sink with nothing following. DecodeImageFile collects the
 * images into a vector and DecodeImageFileEach forwards them; the two differ in whether the
 * hand-over is told that the receiver keeps them.
 */
#include "imageio/ImageDecoder.h"

#include "XException.h"
#include "image/DecodeXPSImage.h"
#include "imageio/readers/DecodedImageHandOver.h"
#include "imageio/readers/ImageDecoders.h"

#include <utility>

namespace {

void Decode(const uint8_t *bytes, size_t length, const ImageDecodeLimits &limits,
            const DecodedImageSink &sink, bool receiverKeeps) {
    // A file shorter than eight bytes is refused before detection.
    if (!bytes || length < 8)
        XThrow(kImageTooShort);
    // receiverKeeps tells the hand-over whether images already handed on still count against the
    // byte budget.
    DecodedImageHandOver out(limits, sink, receiverKeeps);
    switch (DetectImageFileKind(bytes, length)) {
    case ImageFileKind::JPEG:
        sink(DecodeJPEGImage(bytes, length), false);
        break;
    case ImageFileKind::PNG:
        sink(DecodePNGImage(bytes, length), false);
        break;
    case ImageFileKind::TIFF:
        DecodeTIFFImages(bytes, length, out);
        break;
    case ImageFileKind::GIF:
        DecodeGIFImages(bytes, length, out);
        break;
    case ImageFileKind::BMP:
        sink(DecodeBMPImage(bytes, length), false);
        break;
    case ImageFileKind::JPEG2000:
        sink(DecodeJPEG2000Image(bytes, length), false);
        break;
    case ImageFileKind::ICO:
        DecodeICOImages(bytes, length, out);
        break;
    case ImageFileKind::TGA:
        sink(DecodeTGAImage(bytes, length), false);
        break;
    case ImageFileKind::SGI:
        sink(DecodeSGIImage(bytes, length), false);
        break;
    case ImageFileKind::PSD:
        sink(DecodePSDImage(bytes, length), false);
        break;
    case ImageFileKind::ICNS:
        DecodeICNSImages(bytes, length, out);
        break;
    case ImageFileKind::JPEGXR:
        sink(DecodeJPEGXRImage(bytes, length), false);
        break;
    case ImageFileKind::OpenEXR:
        sink(DecodeOpenEXRImage(bytes, length), false);
        break;
    // WebP and Unknown both end here.
    default:
        XThrow(kImageUnknownFormat);
    }
}

} // namespace

std::vector<DecodedFileImage> DecodeImageFile(const uint8_t *bytes, size_t length,
                                              const ImageDecodeLimits &limits) {
    std::vector<DecodedFileImage> images;
    Decode(
        bytes, length, limits,
        [&images](DecodedFileImage &&image, bool) {
            images.push_back(std::move(image));
            // Never stops the reading; the limits decide how many images arrive.
            return true;
        },
        true);
    return images;
}

void DecodeImageFileEach(const uint8_t *bytes, size_t length, const ImageDecodeLimits &limits,
                         const DecodedImageSink &sink) {
    Decode(bytes, length, limits, sink, false);
}
