/*
 * Turns a finished raster into the converter's result along one of three roads chosen from the
 * context. The result can be a decoded KitRasterImage in resultImage, encoded bytes passed to a
 * handler or kept, or a file at the output path that then takes the context's file attributes.
 * Every encoding uses the type from GetOutputTypeIdentifier and the properties from
 * CreateDestinationProperties. EmitImageThroughTIFF switches the context's format to TIFF for one
 * encode, decodes the result and hands it to EmitImage.
 */
#include "imaging/ImageEmission.h"

#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "imageio/WriteImageFile.h"
#include "imaging/FileAttributes.h"
#include "imaging/SourceImageLoading.h"
#include "kit/ImageConversionContext.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"

#include <new>

std::string GetOutputTypeIdentifier(const ImageConversionContext &context) {
    if (context.imageFormat == kImageFormatWebP)
        return "org.webmproject.webp";
    return CopyFormatUTI(context);
}

ImageProperties CreateDestinationProperties(const ImageConversionContext &context) {
    ImageProperties properties;
    properties.orientation = context.orientation;
    // A zero pair leaves the properties' own resolution untouched; a single non-zero value sets
    // both, so the other becomes 0.
    if (context.resolutionX != 0 || context.resolutionY != 0) {
        properties.dpiWidth = context.resolutionX;
        properties.dpiHeight = context.resolutionY;
    }
    switch (context.imageFormat) {
    case kImageFormatGIF:
        properties.hasAlpha = true;
        break;
    case kImageFormatPNG:
        properties.hasAlpha = true;
        properties.fastPNG = true;
        break;
    case kImageFormatTIFF:
    case kImageFormatTIFFCMYK:
    case kImageFormatMultiPageTIFF:
        properties.tiffCompression = 5;
        break;
    case kImageFormatJPEG2000:
        properties.hasAlpha = true;
        properties.lossyQuality = context.quality;
        break;
    case kImageFormatJPEG:
    case kImageFormatWebP:
        properties.lossyQuality = context.quality;
        break;
    default:
        break;
    }
    return properties;
}

bool EncodeRasterToData(std::string_view typeIdentifier, const ImageRaster &raster,
                        const ImageProperties &properties, std::vector<uint8_t> &data) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    if (!encoder)
        return false;
    ImageMemorySink sink;
    if (!encoder->Encode(raster, properties, sink))
        return false;
    // `data` is replaced only when encoding succeeded; on failure it keeps what it held.
    data = std::move(sink.Bytes());
    return true;
}

bool EncodeImageToData(const ImageConversionContext &context, const ImageRaster &raster,
                       std::vector<uint8_t> &data) {
    // The type and the properties are both read from the context on each call, so a format changed
    // on the context takes effect at once.
    return EncodeRasterToData(GetOutputTypeIdentifier(context), raster, CreateDestinationProperties(context),
                              data);
}

bool EmitImage(ImageConversionContext &context, const ImageRaster &raster, const std::filesystem::path &url,
               const std::function<void()> &encoded) {
    // Only allocation failures of the returnImage and in-memory roads become false here; the file
    // road after this block runs outside the handler.
    try {
        if (context.returnImage) {
            auto image = std::make_shared<KitRasterImage>();
            image->width = raster.width;
            image->height = raster.height;
            image->model = raster.model;
            // Rows are packed with the model's colour channels only: a 100-pixel RGB row takes 300
            // bytes.
            const size_t rowBytes =
                static_cast<size_t>(raster.width) * static_cast<size_t>(raster.ColorChannels());
            image->samples.resize(rowBytes * static_cast<size_t>(raster.height));
            // A row that cannot be read fails the call and leaves resultImage as it was.
            for (int32_t y = 0; y < raster.height; ++y)
                if (!raster.ReadRow(y, false, image->samples.data() + rowBytes * static_cast<size_t>(y)))
                    return false;
            context.resultImage = std::move(image);
            return true;
        }
        if (context.keepEncodedData || context.encodedDataHandler) {
            std::vector<uint8_t> data;
            const bool made = EncodeImageToData(context, raster, data);
            // Called even when encoding failed, so the caller may free its pixels either way.
            if (encoded)
                encoded();
            if (context.encodedDataHandler)
                context.encodedDataHandler(data, context.encodedDataUserData);
            if (context.keepEncodedData)
                context.encodedData = std::move(data);
            return made;
        }
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return false;
    }
    const std::filesystem::path &path = url.empty() ? context.outputURL : url;
    return WriteImageFile(path, GetOutputTypeIdentifier(context), raster,
                          CreateDestinationProperties(context)) &&
           ApplyFileAttributes(path, context.fileAttributes.get());
}

bool EmitImageThroughTIFF(ImageConversionContext &context, const ImageRaster &raster,
                          const std::filesystem::path &url, const std::function<void()> &encoded) {
    std::shared_ptr<KitImageRep> decoded;
    const int32_t format = context.imageFormat;
    try {
        context.imageFormat = kImageFormatTIFF;
        std::vector<uint8_t> tiff;
        const bool made = EncodeImageToData(context, raster, tiff);
        // The format is restored at once, so the EmitImage call below encodes in the context's own
        // format.
        context.imageFormat = format;
        if (encoded)
            encoded();
        if (!made || !CreateImageFromData(tiff, decoded))
            return false;
    } catch (const std::bad_alloc &) {
        // The later images of the run keep their own format.
        context.imageFormat = format;
        NoteMemoryShortage();
        return false;
    }
    // The decoded TIFF is emitted in the context's format; `encoded` is not passed on, because it
    // has already run.
    return EmitImage(context, decoded->image.Raster(), url);
}

bool EmitNewImageFile(const ImageConversionContext &context, const ImageRaster &raster,
                      const std::filesystem::path &folder, std::string_view baseName,
                      std::string_view extension) {
    const std::filesystem::path path =
        WriteNewImageFile(folder, baseName, extension, GetOutputTypeIdentifier(context), raster,
                          CreateDestinationProperties(context));
    // An empty path means no file was written.
    return !path.empty() && ApplyFileAttributes(path, context.fileAttributes.get());
}
