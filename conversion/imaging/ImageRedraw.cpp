/*
 * Redraws a decoded image onto a new canvas and emits it. RedrawImage converts the image to
 * premultiplied ARGB, scales it to the draw rectangle and draws it under the orientation transform
 * onto a transparent canvas. It then adds stamps, sets the output resolution, optionally sharpens,
 * and converts the canvas to the output colour model. EmitConvertedImage picks the road: WebP
 * through a temporary TIFF, a file with copied metadata, or EmitImage. Each large buffer is freed
 * once the next stage holds its pixels, and CMYK with alpha bound for TIFF keeps its alpha through
 * an A8 mask drawn with the same transform.
 */
#include "imaging/ImageRedraw.h"

#include "FVUtil.h"
#include "XException.h"
#include "imageio/ImageEncoder.h"
#include "imageio/WriteImageFile.h"
#include "imaging/ARGBImage.h"
#include "imaging/FileAttributes.h"
#include "imaging/ImageEmission.h"
#include "imaging/ImageScaling.h"
#include "imaging/ImageSharpening.h"
#include "imaging/ImageStamps.h"
#include "imaging/OrientationTransform.h"
#include "imaging/SourceImageLoading.h"
#include "imaging/SourceMetadata.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"
#include "kit/WriteDataFile.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "webp/WebPConversion.h"

#include <cairo.h>

#include <algorithm>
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
    // cairo draws straight into the vector's memory, so the image must outlive the surface and its
    // pixels must not be resized in the meantime.
    return Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(image.pixels.data()),
                                                       CAIRO_FORMAT_ARGB32, image.width, image.height,
                                                       image.Stride()));
}

ImageColorModel OutputModel(const ImageConversionContext &context, const DecodedFileImage &image) {
    // CMYK TIFF forces CMYK whatever the colour mode; colour mode 0 or any unlisted value keeps
    // the image's own model.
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
    // Orientations 5 and up swap the sides that are compared against the box.
    if (context.orientation >= 5)
        std::swap(i, j);
    // Only a canvas larger than the box gets a resolution: the pixels per point along the side
    // that fills the box, times 72. A 1224 x 1584 canvas in a 612 x 792 box has equal ratios, so
    // the width decides: 1224 / 612 = 2, which gives 144.
    if (context.fitBoxWidth < i || context.fitBoxHeight < j) {
        const double boxRatio = context.fitBoxWidth / context.fitBoxHeight;
        const double imageRatio = i / j;
        const double perPoint = boxRatio < imageRatio || (boxRatio == imageRatio && context.fitBoxWidth <= i)
                                    ? i / context.fitBoxWidth
                                    : j / context.fitBoxHeight;
        context.resolutionX = context.resolutionY = perPoint * 72;
    }
}

// Draws `source` into `drawRect` under the orientation transform `t` of a canvas `canvasHeight` pixels
// high whose drawing rectangle and transforms have their origin at the lower left.
void DrawOriented(cairo_t *cr, cairo_surface_t *source, double canvasHeight, const XMatrix &t,
                  const DrawRect &drawRect, int32_t drawWidth, int32_t drawHeight) {
    cairo_matrix_t flip;
    // Flips y so that the lower-left origin of the transform and the draw rectangle maps onto
    // cairo's top-left surface.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, canvasHeight);
    cairo_set_matrix(cr, &flip);
    cairo_matrix_t orientation;
    cairo_matrix_init(&orientation, t.a, t.b, t.c, t.d, t.e, t.f);
    cairo_transform(cr, &orientation);
    // Moves to the rectangle's top edge and flips again, so the image's first row lands at the top
    // instead of being mirrored.
    cairo_translate(cr, drawRect.x, drawRect.y + drawHeight);
    cairo_scale(cr, 1, -1);
    cairo_set_source_surface(cr, source, 0, 0);
    // The pixels are already scaled to the rectangle, so nearest filtering copies them without
    // blending.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // SOURCE replaces the canvas pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, drawWidth, drawHeight);
    cairo_fill(cr);
}

} // namespace

AlphaMask CreateAlphaMask(const ARGBImage &image, int32_t width, int32_t height, const XMatrix &transform,
                          const DrawRect &drawRect) {
    AlphaMask mask;
    XPixelBudgetCheck(width, height, 1, kAllocationFailed);
    mask.width = width;
    mask.height = height;
    // Rows are rounded up to 16 bytes: a width of 100 gives a stride of 112.
    mask.stride = (width + 15) / 16 * 16;
    mask.bytes.assign(static_cast<size_t>(mask.stride) * static_cast<size_t>(height), 0);
    // Copied because the surface needs writable pixels and `image` is const.
    ARGBImage pixels = image;
    const Surface source = SurfaceOver(pixels);
    const Surface target(
        cairo_image_surface_create_for_data(mask.bytes.data(), CAIRO_FORMAT_A8, width, height, mask.stride));
    cairo_t *cr = cairo_create(target.get());
    // Uses the same transform and rectangle as the colour drawing, so each mask byte is the alpha
    // that lands on that canvas pixel.
    DrawOriented(cr, source.get(), height, transform, drawRect, image.width, image.height);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
    if (!drawn)
        XThrow(kAllocationFailed);
    return mask;
}

void ApplyAlphaMask(DecodedFileImage &image, const AlphaMask &mask) {
    DecodedFileImage masked;
    masked.width = image.width;
    masked.height = image.height;
    masked.model = image.model;
    masked.hasAlpha = true;
    masked.resolutionX = image.resolutionX;
    masked.resolutionY = image.resolutionY;
    masked.orientation = image.orientation;
    masked.Allocate();
    // The output's colour channels: its bytes per pixel less the alpha byte it was just given.
    const int channels = masked.BytesPerPixel() - 1;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *alpha = mask.bytes.data() + static_cast<size_t>(mask.stride) * static_cast<size_t>(y);
        const uint8_t *in = image.samples.data() + image.BytesPerRow() * y;
        uint8_t *out = masked.samples.data() + masked.BytesPerRow() * y;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t a = alpha[x];
            // Colour samples are capped at the mask's alpha, and the input's bytes beyond them,
            // its own alpha if it has one, are skipped.
            for (int c = 0; c < channels; ++c)
                *out++ = std::min(*in++, a);
            in += image.BytesPerPixel() - channels;
            *out++ = a;
        }
    }
    image = std::move(masked);
}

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
        // A quality of exactly 1 means lossless; otherwise 0.8 gives quality 80 for both colour
        // and alpha.
        if (context.quality == 1) {
            config.lossless = 1;
            config.alpha_compression = 1;
        } else {
            config.quality = static_cast<float>(context.quality * 100);
            config.alpha_quality = static_cast<int>(context.quality * 100);
        }
        // Only a zero result counts as written.
        written = EncodeImageFileToWebP(*temporary, context.outputURL, config, kWebPMetadataEXIF) == 0;
    } else {
        written = false;
    }
    std::error_code ignored;
    // The temporary file is removed whether or not encoding worked, and a failure to remove it is
    // ignored.
    fs::remove(*temporary, ignored);
    return written && ApplyFileAttributes(context.outputURL, context.fileAttributes.get());
}

const DecodedFileImage &InModelTheEncoderTakes(std::string_view typeIdentifier, const DecodedFileImage &image,
                                               DecodedFileImage &rgb) {
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(typeIdentifier);
    // Without an encoder, or when the encoder takes the stored model, the image itself is returned
    // and nothing is copied.
    if (!encoder || encoder->Accepts(image.model))
        return image;
    // The round trip through ARGB carries no resolution, so it is copied back below.
    rgb = FileImageFromARGBImage(ARGBImageFromFileImage(image), ImageColorModel::RGB, image.hasAlpha);
    rgb.resolutionX = image.resolutionX;
    rgb.resolutionY = image.resolutionY;
    return rgb;
}

bool EmitConvertedImage(ImageConversionContext &context, DecodedFileImage &image) {
    try {
        DecodedFileImage rgb;
        const DecodedFileImage &output = InModelTheEncoderTakes(GetOutputTypeIdentifier(context), image, rgb);
        // The file roads are taken only when no image, handler or kept bytes were asked for.
        const bool writesFile =
            !context.returnImage && !context.encodedDataHandler && !context.keepEncodedData;
        if (writesFile && context.imageFormat == kImageFormatWebP)
            return EmitWebPImage(context, output);
        if (writesFile && context.keepMetadata && ImageFormatSupportsMetadata(context.imageFormat)) {
            std::vector<uint8_t> data;
            if (!EncodeImageToData(context, output.Raster(), data))
                return false;
            // The metadata goes into the encoded bytes before they are written, which is why this
            // road encodes to memory first.
            CopySourceMetadata(context, data);
            return WriteDataFile(context.outputURL, data) &&
                   ApplyFileAttributes(context.outputURL, context.fileAttributes.get());
        }
        // Once the bytes are encoded, neither the source samples nor the RGB copy is read again,
        // so both are freed before the bytes go out.
        return EmitImage(context, output.Raster(), {}, [&image, &rgb] {
            image.samples = std::vector<uint8_t>();
            rgb.samples = std::vector<uint8_t>();
        });
    } catch (const XException &) {
        return false;
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return false;
    }
}

bool RedrawImage(ImageConversionContext &context, DecodedFileImage &image, int64_t canvasWidth,
                 int64_t canvasHeight, bool sharpen, const DrawRect &drawRect) {
    // Asked between the long steps, and every few rows of the sharpening.
    ProgressTarget *observer = context.observer;
    const auto cancelled = [observer] { return observer && observer->IsConversionCancelled(); };
    try {
        int64_t width = canvasWidth;
        int64_t height = canvasHeight;
        // An odd multiple of 90 degrees, 270 and -90 alike, swaps the canvas sides and the
        // resolutions.
        if ((context.rotationAngle / 90) % 2 != 0) {
            std::swap(context.resolutionX, context.resolutionY);
            std::swap(width, height);
        }
        // Format 0 means none was set, so it is taken from the source URL.
        if (context.imageFormat == 0)
            context.imageFormat = GetImageFormatOfURL(context.sourceURL);
        ImageColorModel model = OutputModel(context, image);
        // CMYK with alpha: TIFF keeps the alpha as a mask, every other format draws in RGB.
        bool alphaMask = false;
        if (model == ImageColorModel::CMYK && image.hasAlpha) {
            alphaMask =
                context.imageFormat == kImageFormatTIFF || context.imageFormat == kImageFormatTIFFCMYK;
            if (!alphaMask) {
                model = ImageColorModel::RGB;
                context.colorMode = 1;
            }
        }
        const int64_t drawWidth = std::llround(drawRect.width);
        const int64_t drawHeight = std::llround(drawRect.height);
        // All sizes must be positive and fit in int32 for the ARGB image and cairo.
        if (width <= 0 || height <= 0 || drawWidth <= 0 || drawHeight <= 0 || width > INT32_MAX ||
            height > INT32_MAX || drawWidth > INT32_MAX || drawHeight > INT32_MAX)
            return false;

        // The image is drawn from its 32-bit copy, the copy from the canvas; each goes once the next holds
        // it.
        const bool imageHasAlpha = image.hasAlpha;
        ARGBImage pixels = ARGBImageFromFileImage(image);
        // The decoded samples are freed once the ARGB copy holds the pixels.
        image.samples = std::vector<uint8_t>();
        if (cancelled())
            return false;
        pixels =
            ScaleImage(std::move(pixels), static_cast<int32_t>(drawWidth), static_cast<int32_t>(drawHeight));
        if (cancelled())
            return false;
        ARGBImage canvas;
        canvas.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height));
        Surface target = SurfaceOver(canvas);
        Surface source = SurfaceOver(pixels);
        cairo_t *cr = cairo_create(target.get());
        // The transform is built from the canvas sides before any swap.
        const XMatrix t =
            CreateOrientationTransform(static_cast<double>(canvasWidth), static_cast<double>(canvasHeight),
                                       context.flipFlags, context.rotationAngle);
        DrawOriented(cr, source.get(), static_cast<double>(height), t, drawRect, pixels.width, pixels.height);
        AlphaMask mask;
        // The mask is made here, before the scaled pixels are freed below.
        if (alphaMask)
            mask = CreateAlphaMask(pixels, canvas.width, canvas.height, t, drawRect);
        // Replacing the source drops cairo's reference to the source surface, so its pixels can be
        // freed.
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        source.reset();
        pixels = ARGBImage();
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
        if (!drawn || cancelled())
            return false;

        // Uses the sides after any swap, so a turned canvas is fitted as it will be written.
        ApplyOutputResolution(context, width, height);
        if (sharpen && !SharpenLuminance(canvas, kDefaultSharpness, cancelled))
            return false;
        if (cancelled())
            return false;
        // Alpha is kept only when the image had some and the format can store it; otherwise the
        // canvas is put on white.
        const bool keepAlpha = imageHasAlpha && !FormatDropsAlpha(context.imageFormat);
        DecodedFileImage output = FileImageFromARGBImage(canvas, model, keepAlpha);
        // The surface is released before the canvas memory it draws into.
        target.reset();
        canvas = ARGBImage();
        if (alphaMask)
            ApplyAlphaMask(output, mask);
        if (cancelled())
            return false;
        // The output carries the resolution set above, not the source's.
        output.resolutionX = context.resolutionX;
        output.resolutionY = context.resolutionY;
        return EmitConvertedImage(context, output);
    } catch (const XException &) {
        return false;
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return false;
    }
}
