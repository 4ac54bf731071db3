#include "ImageRedraw.h"

#include "ARGBImage.h"
#include "FVUtil.h"
#include "ImageEmission.h"
#include "ImageFormats.h"
#include "ImageScaling.h"
#include "ImageSharpening.h"
#include "ImageStamps.h"
#include "OrientationTransform.h"
#include "SourceImageLoading.h"
#include "SourceMetadata.h"
#include "WebPConversion.h"
#include "WriteDataFile.h"
#include "XException.h"
#include "imageio/ImageEncoder.h"
#include "imageio/WriteImageFile.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct SurfaceDestroy {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

Surface SurfaceOver(ARGBImage &image) {
    return Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(image.pixels.data()),
                                                       CAIRO_FORMAT_ARGB32, image.width, image.height,
                                                       image.Stride()));
}

ImageColorModel OutputModel(const ImageConversionContext &context, const DecodedFileImage &image) {
    if (context.imageFormat == kImageFormatTIFFCMYK)
        return ImageColorModel::CMYK;
    switch (context.colorMode) {
    case 1:
        return ImageColorModel::RGB;
    case 2:
        return ImageColorModel::CMYK;
    case 3:
        return ImageColorModel::Gray;
    default:
        return image.model;
    }
}

// Formats whose files hold no alpha: the canvas is put on white for them.
bool FormatDropsAlpha(int32_t format) {
    return format == kImageFormatJPEG || format == kImageFormatBMP || format == kImageFormatFax ||
           format == kImageFormatXBitmap;
}

// The output resolution after drawing: a fixed one, or the one that fits the canvas into the fit box.
void ApplyOutputResolution(ImageConversionContext &context, int64_t width, int64_t height) {
    if (context.fixedResolution > 0) {
        context.resolutionX = context.resolutionY = context.fixedResolution;
        return;
    }
    if (!(context.fitBoxWidth > 0 && context.fitBoxHeight > 0))
        return;
    double i = static_cast<double>(width);
    double j = static_cast<double>(height);
    if (context.orientation >= 5)
        std::swap(i, j);
    if (context.fitBoxWidth < i || context.fitBoxHeight < j) {
        const double boxRatio = context.fitBoxWidth / context.fitBoxHeight;
        const double imageRatio = i / j;
        const double perPoint = boxRatio < imageRatio || (boxRatio == imageRatio && context.fitBoxWidth <= i)
                                    ? i / context.fitBoxWidth
                                    : j / context.fitBoxHeight;
        context.resolutionX = context.resolutionY = perPoint * 72;
    }
}

// The image in RGB when the encoder of the output type cannot write its model.
DecodedFileImage InModelTheEncoderTakes(const ImageConversionContext &context, const DecodedFileImage &image) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(GetOutputTypeIdentifier(context));
    if (!encoder || encoder->Accepts(image.model))
        return image;
    DecodedFileImage rgb =
        FileImageFromARGBImage(ARGBImageFromFileImage(image), ImageColorModel::RGB, image.hasAlpha);
    rgb.resolutionX = image.resolutionX;
    rgb.resolutionY = image.resolutionY;
    return rgb;
}

} // namespace

bool EmitWebPImage(ImageConversionContext &context, const DecodedFileImage &image) {
    const std::optional<fs::path> temporary = GetTemporaryURL();
    if (!temporary)
        return false;
    ImageConversionContext tiff;
    tiff.imageFormat = kImageFormatTIFF;
    tiff.resolutionX = context.resolutionX;
    tiff.resolutionY = context.resolutionY;
    bool written = WriteImageFile(*temporary, GetFormatUTI(kImageFormatTIFF), image.Raster(),
                                  CreateDestinationProperties(tiff));
    WebPConfig config;
    if (written && WebPConfigInit(&config)) {
        if (context.quality == 1) {
            config.lossless = 1;
            config.alpha_compression = 1;
        } else {
            config.quality = static_cast<float>(context.quality * 100);
            config.alpha_quality = static_cast<int>(context.quality * 100);
        }
        written = EncodeImageFileToWebP(*temporary, context.outputURL, config, kWebPMetadataEXIF) == 0;
    } else {
        written = false;
    }
    std::error_code ignored;
    fs::remove(*temporary, ignored);
    return written;
}

bool EmitConvertedImage(ImageConversionContext &context, const DecodedFileImage &image) {
    try {
        const DecodedFileImage output = InModelTheEncoderTakes(context, image);
        const bool writesFile =
            !context.returnImage && !context.encodedDataHandler && !context.keepEncodedData;
        if (writesFile && context.imageFormat == kImageFormatWebP)
            return EmitWebPImage(context, output);
        if (writesFile && context.keepMetadata && ImageFormatSupportsMetadata(context.imageFormat)) {
            std::vector<uint8_t> data;
            if (!EncodeImageToData(context, output.Raster(), data))
                return false;
            CopySourceMetadata(context, data);
            return WriteDataFile(context.outputURL, data);
        }
        return EmitImage(context, output.Raster(), {});
    } catch (const XException &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool RedrawImage(ImageConversionContext &context, const DecodedFileImage &image, int64_t canvasWidth,
                 int64_t canvasHeight, bool sharpen, const DrawRect &drawRect) {
    try {
        int64_t width = canvasWidth;
        int64_t height = canvasHeight;
        if ((context.rotationAngle / 90) % 2 != 0) {
            std::swap(context.resolutionX, context.resolutionY);
            std::swap(width, height);
        }
        if (context.imageFormat == 0)
            context.imageFormat = GetImageFormatOfURL(context.sourceURL);
        const ImageColorModel model = OutputModel(context, image);
        const int64_t drawWidth = std::llround(drawRect.width);
        const int64_t drawHeight = std::llround(drawRect.height);
        if (width <= 0 || height <= 0 || drawWidth <= 0 || drawHeight <= 0 || width > INT32_MAX ||
            height > INT32_MAX || drawWidth > INT32_MAX || drawHeight > INT32_MAX)
            return false;

        ARGBImage canvas;
        canvas.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height));
        ARGBImage pixels = ScaleImage(ARGBImageFromFileImage(image), static_cast<int32_t>(drawWidth),
                                      static_cast<int32_t>(drawHeight));
        const Surface target = SurfaceOver(canvas);
        const Surface source = SurfaceOver(pixels);
        cairo_t *cr = cairo_create(target.get());
        // Lower-left origin, as the drawing rectangle and the orientation transforms are given.
        cairo_matrix_t flip;
        cairo_matrix_init(&flip, 1, 0, 0, -1, 0, static_cast<double>(height));
        cairo_set_matrix(cr, &flip);
        const XMatrix t =
            CreateOrientationTransform(static_cast<double>(canvasWidth), static_cast<double>(canvasHeight),
                                       context.flipFlags, context.rotationAngle);
        cairo_matrix_t orientation;
        cairo_matrix_init(&orientation, t.a, t.b, t.c, t.d, t.e, t.f);
        cairo_transform(cr, &orientation);
        cairo_translate(cr, drawRect.x, drawRect.y + static_cast<double>(drawHeight));
        cairo_scale(cr, 1, -1);
        cairo_set_source_surface(cr, source.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, 0, 0, static_cast<double>(drawWidth), static_cast<double>(drawHeight));
        cairo_fill(cr);
        // Stamps stand upright on the output.
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (context.addImageStamp)
            DrawImageStamp(context, cr, static_cast<double>(width), static_cast<double>(height));
        if (context.addTextStamp)
            DrawTextStamp(context, cr, context.stamp, static_cast<double>(width),
                          static_cast<double>(height));
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(target.get());
        if (!drawn)
            return false;

        ApplyOutputResolution(context, width, height);
        if (sharpen)
            SharpenLuminance(canvas, kDefaultSharpness);
        const bool keepAlpha = image.hasAlpha && !FormatDropsAlpha(context.imageFormat);
        DecodedFileImage output = FileImageFromARGBImage(canvas, model, keepAlpha);
        output.resolutionX = context.resolutionX;
        output.resolutionY = context.resolutionY;
        return EmitConvertedImage(context, output);
    } catch (const XException &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
