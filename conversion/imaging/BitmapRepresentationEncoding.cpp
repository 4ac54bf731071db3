/*
 * Encodes an image's first decoded representation along one of two roads. The bitmap road maps the
 * context's format to a bitmap file type and uses only the representation's own resolution plus
 * compression or quality. The ordinary road goes through EncodeImageToData. Both roads first pass
 * the pixels through InModelTheEncoderTakes, so an encoder that cannot take the stored colour
 * model gets an RGB copy. EncodeFirstBitmapRepresentation is the entry point: it sets
 * currentRepresentation when none is set and turns kit and allocation failures into false.
 */
#include "imaging/BitmapRepresentationEncoding.h"

#include "XException.h"
#include "imaging/ImageEmission.h"
#include "imaging/ImageRedraw.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"

#include <new>
#include <string_view>

namespace {

// The type identifier a bitmap file type is written as.
std::string_view TypeOfBitmapFileType(BitmapFileType type) {
    // Any file type not listed here falls to the JPEG identifier, JPEG included.
    switch (type) {
    case BitmapFileType::GIF:
        return GetFormatUTI(kImageFormatGIF);
    case BitmapFileType::JPEG2000:
        return GetFormatUTI(kImageFormatJPEG2000);
    case BitmapFileType::PNG:
        return GetFormatUTI(kImageFormatPNG);
    case BitmapFileType::TIFF:
        return GetFormatUTI(kImageFormatTIFF);
    case BitmapFileType::BMP:
        return GetFormatUTI(kImageFormatBMP);
    default:
        return GetFormatUTI(kImageFormatJPEG);
    }
}

} // namespace

std::shared_ptr<KitImageRep> GetBitmapRepresentation(const KitImage *image) {
    if (!image || image->representations.empty())
        return nullptr;
    return image->representations.front();
}

ImageProperties CreateBitmapRepresentationProperties(const ImageConversionContext &context,
                                                     const KitImageRep &representation) {
    ImageProperties properties;
    const KitSize size = representation.Size();
    // Pixels per inch from a size in points: a representation 1200 pixels wide and 288 points wide
    // spans 288 / 72 = 4 inches, which gives 300.
    properties.dpiWidth = representation.PixelWidth() / (size.width / 72);
    properties.dpiHeight = representation.PixelHeight() / (size.height / 72);
    switch (context.imageFormat) {
    case kImageFormatTIFF:
    case kImageFormatTIFFCMYK:
    case kImageFormatMultiPageTIFF:
        properties.tiffCompression = 5;
        break;
    case kImageFormatJPEG2000:
    case kImageFormatJPEG:
        properties.lossyQuality = static_cast<float>(context.quality);
        break;
    default:
        break;
    }
    return properties;
}

bool EncodeBitmapRepresentation(const ImageConversionContext &context, const KitImageRep &representation,
                                std::vector<uint8_t> &data) {
    const std::string_view type = TypeOfBitmapFileType(GetBitmapFileType(context.imageFormat));
    DecodedFileImage rgb;
    // The returned reference may point into `rgb`, so `rgb` has to live until encoding ends.
    const DecodedFileImage &image = InModelTheEncoderTakes(type, representation.image, rgb);
    return EncodeRasterToData(type, image.Raster(),
                              CreateBitmapRepresentationProperties(context, representation), data);
}

bool EncodeFirstBitmapRepresentation(ImageConversionContext &context, std::vector<uint8_t> &data) {
    const std::shared_ptr<KitImageRep> bitmap = GetBitmapRepresentation(context.sourceImage.get());
    if (!bitmap)
        return false;
    if (!context.currentRepresentation)
        context.currentRepresentation = bitmap;
    try {
        // The resolutions come from currentRepresentation, which need not be the representation
        // encoded below.
        if (context.resolutionFromSource) {
            const KitImageRep &current = *context.currentRepresentation;
            const KitSize size = current.Size();
            context.resolutionX = current.PixelWidth() / (size.width / 72);
            context.resolutionY = current.PixelHeight() / (size.height / 72);
            // Only here does the bitmap road run; formats it cannot write fall through to the
            // ordinary road, keeping the resolutions just set.
            if (ImageFormatIsBitmapWritable(context.imageFormat))
                return EncodeBitmapRepresentation(context, *bitmap, data) && !data.empty();
        }
        DecodedFileImage rgb;
        const DecodedFileImage &image =
            InModelTheEncoderTakes(GetOutputTypeIdentifier(context), bitmap->image, rgb);
        return EncodeImageToData(context, image.Raster(), data) && !data.empty();
    } catch (const XException &) {
        return false;
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return false;
    }
}
