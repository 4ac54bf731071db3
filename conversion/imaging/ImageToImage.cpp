/*
 * Converts an image file into image files of another format, by two routes that share one
 * ImageConversionContext. ChangeImageFormat decodes the source one image at a time through
 * ForEachSourceImage and writes each as stored: into the destination, into a folder named like it
 * (through AsIsWriter), or onto the pages of one PDF file. ConvertImageFile loads only the first
 * image and makes it upright. It then goes through ConvertImageWithResize, ResizeTarget and
 * ConvertImageRepresentations to ConvertCurrentRepresentation, which either redraws at a new size
 * (ResizeAndRedraw) or changes only the resolution (ChangeResolution). The context must be
 * prepared before either route, and DestroyImageConversionContext runs after it even when memory
 * ran out; resolution, orientation, outputURL and the current representation are the state these
 * steps hand each other.
 */
#include "imaging/ImageToImage.h"

#include "FVUtil.h"
#include "XException.h"
#include "imaging/FileAttributes.h"
#include "imaging/ImagePDFPage.h"
#include "imaging/ImageRedraw.h"
#include "imaging/OrientationTransform.h"
#include "imaging/SourceImageLoading.h"
#include "imaging/UnitConversion.h"
#include "imaging/UprightImage.h"
#include "kit/ImageFormats.h"
#include "kit/KitImage.h"
#include "kit/MemoryShortage.h"
#include "kit/WriteDataFile.h"
#include "pdfread/PDFPageSize.h"
#include "pdfread/PageBandRows.h"
#include "stream/WriteNewFile.h"
#include "stream/XSourceFileGuard.h"

#include <cairo.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Codes of resizeOptions.unit that ResizeTarget and PrepareNextRepresentation handle directly; any
// other code goes through UnitToPoints.
constexpr int32_t kUnitPercent = 1;
constexpr int32_t kUnitPixels = 2;
constexpr int32_t kUnitPoints = 6;

// A resolution of 1 or more sets both axes to it; 0 or below takes each axis from the current
// representation (pixels over points, times 72), which is 72 without one.
void ResolutionFromOptions(ImageConversionContext &context, const ImageResizeOptions &options) {
    if (options.resolution >= 1) {
        context.resolutionX = context.resolutionY = static_cast<double>(options.resolution);
    } else {
        context.resolutionX = SourceResolutionX(context);
        context.resolutionY = SourceResolutionY(context);
    }
}

// The stored image with the source's orientation written with it, unless one was asked for.
bool EmitAsStored(ImageConversionContext &context, DecodedFileImage &image) {
    // Only an image orientation above 1 is carried over, and only when none was requested; the
    // requested value is restored afterwards so the next image starts from the same request.
    const int32_t orientation = context.orientation;
    if (orientation == 0 && image.orientation > 1)
        context.orientation = image.orientation;
    const bool emitted = EmitConvertedImage(context, image);
    context.orientation = orientation;
    return emitted;
}

// The scale of a by-size resize; a side of 0 follows the other in the fit modes too.
double ScaleBySize(int32_t mode, double g, double h, double W, double H) {
    // Modes 2, 5 and 6 fit both sides: mode 2 keeps the smaller scale so the image lies inside W x
    // H, and modes 5 and 6 keep the larger so it covers W x H. Example: 400 x 200 into 100 x 100
    // gives s = 0.25 and 100 x 50 in mode 2, but 50 < 100 switches modes 5 and 6 to s = 0.5 and
    // 200 x 100.
    if (mode == 2 || mode == 5 || mode == 6) {
        if (W <= 0)
            return H > 0 ? H / h : 0;
        if (H <= 0)
            return W / g;
        double s = W / g;
        const double scaledHeight = std::nearbyint(h * W / g);
        if (mode == 2 ? scaledHeight > H : scaledHeight < H)
            s = H / h;
        return s;
    }
    // Other modes scale only when exactly one side is positive and the other is 0; any other pair
    // returns 0.
    if (H == 0 && W > 0)
        return W / g;
    if (W == 0 && H > 0)
        return H / h;
    return 0;
}

bool ResizeAndRedraw(ImageConversionContext &context, DecodedFileImage &image,
                     const ImageResizeOptions &options, double W, double H) {
    const double g = image.width;
    const double h = image.height;
    // The canvas and drawing rectangle start as the untouched source, and every branch below that
    // does not apply keeps them.
    double canvasWidth = g;
    double canvasHeight = h;
    DrawRect draw{0, 0, g, h};
    if (options.resizeBySize) {
        const double s = ScaleBySize(options.fitMode, g, h, W, H);
        const double w2 = std::nearbyint(g * s);
        const double h2 = std::nearbyint(s * h);
        // With enlarging off, a scale that would grow either side leaves the image at its source
        // size.
        if (!options.allowEnlarging && (w2 > g || h2 > h)) {
            // keeps its size
        } else if (options.fitMode == 6) {
            // Mode 6 crops the covering image to the target and centres it by drawing at minus
            // half the overflow. Example: 400 x 200 into 100 x 100 scales to 200 x 100; only X
            // overflows, so the canvas is 100 x 100 and the image is drawn at x = -50.
            const bool cropX = W > 0 && w2 > W;
            const bool cropY = H > 0 && h2 > H;
            canvasWidth = cropX ? std::trunc(W) : w2;
            canvasHeight = cropY ? std::trunc(H) : h2;
            draw = {cropX ? -std::nearbyint((w2 - W) * 0.5) : 0, cropY ? -std::nearbyint((h2 - H) * 0.5) : 0,
                    w2, h2};
        } else {
            canvasWidth = w2;
            canvasHeight = h2;
            draw = {0, 0, w2, h2};
        }
    } else if (options.fitMode == 3) {
        canvasWidth = std::trunc(std::min(g, W));
        canvasHeight = std::trunc(std::min(h, H));
        draw = {-std::nearbyint((g - canvasWidth) * 0.5), -std::nearbyint((h - canvasHeight) * 0.5), g, h};
    } else if (options.allowEnlarging || (W <= g && H <= h)) {
        canvasWidth = W;
        canvasHeight = H;
        draw = {0, 0, W, H};
    }
    return RedrawImage(context, image, std::llround(canvasWidth), std::llround(canvasHeight), options.sharpen,
                       draw);
}

// Only the physical size changes; the image is redrawn only when a stamp, CMYK TIFF, a colour model or a
// rotation or mirroring that changes it asks.
bool ChangeResolution(ImageConversionContext &context, DecodedFileImage &upright, double W, double H) {
    const double g = upright.width;
    const double h = upright.height;
    // The new resolution is the pixel count over the target in inches (target / 72), and the other
    // axis is scaled by the same ratio so the aspect stays. Example: 600 pixels wide with W = 144
    // gives resolutionX = 600 / 2 = 300, and a resolutionY of 72 with resolutionX 72 becomes 300.
    if (W == 0 && H > 0) {
        const double y = h / (H / 72);
        context.resolutionX *= y / context.resolutionY;
        context.resolutionY = y;
    } else if (W > 0) {
        const double x = g / (W / 72);
        context.resolutionY *= x / context.resolutionX;
        context.resolutionX = x;
    }
    // Any transform other than the identity means the flip or rotation changes the pixels, so they
    // must be redrawn.
    const bool turned =
        !(CreateOrientationTransform(g, h, context.flipFlags, context.rotationAngle) == XMatrix());
    if (context.addImageStamp || context.addTextStamp || context.imageFormat == kImageFormatTIFFCMYK ||
        context.colorMode != 0 || turned)
        return RedrawImage(context, upright, upright.width, upright.height, false, {0, 0, g, h});
    // An unset format (0) takes the format of the source URL.
    if (context.imageFormat == 0)
        context.imageFormat = GetImageFormatOfURL(context.sourceURL);
    return EmitConvertedImage(context, upright);
}

// A PDF file of the pages `drawPages` draws, written to the output.
bool WritePDFFile(const ImageConversionContext &context, const std::function<bool(cairo_t *)> &drawPages) {
    std::vector<uint8_t> bytes;
    // The PDF is built in memory, and the file is written and given its attributes only when every
    // page was drawn; the && chain stops at the first failure.
    return MakeCairoPDF(bytes, drawPages) && WriteDataFile(context.outputURL, bytes) &&
           ApplyFileAttributes(context.outputURL, context.fileAttributes.get());
}

// The representations as the pages of one PDF file, each page the image's size in points.
bool WritePDF(const ImageConversionContext &context) {
    return WritePDFFile(context, [&context](cairo_t *cr) {
        // The first page that fails to draw stops the document.
        for (const auto &rep : context.representations) {
            KitSize size;
            if (!DrawImagePDFPage(cr, rep->image, nullptr, size))
                return false;
        }
        return true;
    });
}

// The page drawn on white at twice its size in points; at 72 dots per inch the image is twice the page.
bool RenderPageImage(const poppler::page &page, DecodedFileImage &image) {
    // Rendering at 144 dots per inch, twice 72, is what makes the pixel size twice the page in
    // points. Example: a 612 x 792 page gives 1224 x 1584 pixels.
    const KitSize size = PDFPageSize(page);
    const double width = std::nearbyint(size.width * 2);
    const double height = std::nearbyint(size.height * 2);
    // Rejects pages under one pixel or too large for int32_t; a NaN size fails each comparison and
    // is rejected too.
    if (!(width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX))
        return false;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.model = ImageColorModel::RGB;
    image.Allocate();
    PageBandRows rows(page, 144, image.width, image.height, ImageColorModel::RGB, false, {});
    const ImageRaster raster = rows.Raster();
    // Rows are read one at a time straight into the samples, each at BytesPerRow * y; the first
    // unreadable row fails the page.
    for (int32_t y = 0; y < image.height; ++y)
        if (!raster.ReadRow(y, false, image.samples.data() + image.BytesPerRow() * y))
            return false;
    return true;
}

} // namespace

void ResizeTarget(ImageConversionContext &context, const ImageResizeOptions &resizeOptions, double &width,
                  double &height) {
    // The resolution is set first because the points and other-unit cases convert through it.
    // Examples: 50% of 800 pixels gives 400; 144 points at 300 dots per inch gives 144 * 300 / 72
    // = 600 pixels.
    ResolutionFromOptions(context, resizeOptions);
    switch (resizeOptions.unit) {
    case kUnitPercent:
        width = resizeOptions.width / 100 * CurrentPixelWidth(context);
        height = resizeOptions.height / 100 * CurrentPixelHeight(context);
        break;
    case kUnitPixels:
        width = resizeOptions.width;
        height = resizeOptions.height;
        break;
    case kUnitPoints:
        width = resizeOptions.width * context.resolutionX / 72;
        height = resizeOptions.height * context.resolutionY / 72;
        break;
    default:
        width = UnitToPoints(resizeOptions.unit, resizeOptions.width) * context.resolutionX / 72;
        height = UnitToPoints(resizeOptions.unit, resizeOptions.height) * context.resolutionY / 72;
        break;
    }
}

bool ConvertImageWithResize(ImageConversionContext &context, const ImageResizeOptions &resizeOptions) {
    double W = 0;
    double H = 0;
    ResizeTarget(context, resizeOptions, W, H);
    return ConvertImageRepresentations(context, resizeOptions, W, H);
}

void PrepareNextRepresentation(ImageConversionContext &context, double &width, double &height,
                               ImageResizeOptions &resizeOptions) {
    // The handler may rewrite the options for the representation that just became current.
    if (context.resizeOptionsHandler)
        context.resizeOptionsHandler(context, resizeOptions, context.resizeOptionsUserData);
    switch (resizeOptions.unit) {
    // Percent is taken of the new representation's pixel size, and the resolution is left as it
    // is.
    case kUnitPercent:
        width = resizeOptions.width / 100 * CurrentPixelWidth(context);
        height = resizeOptions.height / 100 * CurrentPixelHeight(context);
        break;
    case kUnitPixels:
    // Pixel and point targets carry over from the previous representation unchanged; only the
    // resolution is derived again.
    case kUnitPoints:
        ResolutionFromOptions(context, resizeOptions);
        break;
    default:
        // Other units are rewritten in place as points in the options, while the width and height
        // outputs keep their previous values.
        resizeOptions.width = UnitToPoints(resizeOptions.unit, resizeOptions.width);
        resizeOptions.height = UnitToPoints(resizeOptions.unit, resizeOptions.height);
        ResolutionFromOptions(context, resizeOptions);
        break;
    }
}

bool ConvertCurrentRepresentation(ImageConversionContext &context, const ImageResizeOptions &resizeOptions,
                                  double width, double height) {
    if (!context.currentRepresentation)
        return false;
    DecodedFileImage &image = context.currentRepresentation->image;
    // resizeEnabled chooses between a redraw at a new size and a change of the physical size
    // alone.
    if (resizeOptions.resizeEnabled)
        return ResizeAndRedraw(context, image, resizeOptions, width, height);
    return ChangeResolution(context, image, width, height);
}

// The options are taken by value so PrepareNextRepresentation's rewrites stay within this run and
// do not reach the caller.
bool ConvertImageRepresentations(ImageConversionContext &context, ImageResizeOptions resizeOptions,
                                 double width, double height) {
    if (context.representations.empty())
        return false;
    const size_t count = context.encodedDataHandler ? context.representations.size() : 1;
    bool result = false;
    for (size_t i = 0; i < count; ++i) {
        // The first pass uses whatever currentRepresentation the caller set; later passes move to
        // representations[i] and derive their targets.
        if (i > 0) {
            context.currentRepresentation = context.representations[i];
            PrepareNextRepresentation(context, width, height, resizeOptions);
        }
        if (context.currentRepresentation)
            result = ConvertCurrentRepresentation(context, resizeOptions, width, height);
    }
    return result;
}

namespace {

// Where AsIsWriter puts the images of a source: the destination itself, or a folder named like it without
// its extension when there are several.
class AsIsWriter {
public:
    explicit AsIsWriter(ImageConversionContext &context)
        : m_Context(context), m_Destination(context.outputURL) {
        // The extension is kept without its dot. Example: "/out/scan.png" gives "png" and the base
        // name "scan".
        m_Extension = m_Destination.extension().string();
        if (!m_Extension.empty())
            m_Extension.erase(0, 1);
        m_BaseName = m_Destination.stem().string();
    }
    ~AsIsWriter() { m_Context.outputURL = m_Destination; }

    // Makes the folder for a source of several images; false when it cannot be made.
    bool UseFolder() {
        // The folder sits beside the destination, so "/out/scan.png" gives "/out/scan".
        // create_directories reports no error for a folder that already exists, which is then
        // used, and m_MadeFolder is true only when this call created it.
        m_Folder = m_Destination.parent_path() / m_BaseName;
        std::error_code error;
        m_MadeFolder = fs::create_directories(m_Folder, error);
        return !error;
    }

    // The representation written as it is stored, under the first free name in the folder when one is used.
    bool Write(KitImageRep &rep) {
        // Each representation's own resolution is its pixel count over its size in points, times
        // 72. Example: 600 pixels over 144 points gives 300.
        if (m_Context.resolutionFromSource) {
            const KitSize size = rep.Size();
            m_Context.resolutionX = rep.PixelWidth() / (size.width / 72);
            m_Context.resolutionY = rep.PixelHeight() / (size.height / 72);
        }
        // Without a folder, the image goes to outputURL, the destination itself.
        if (m_Folder.empty())
            return EmitAsStored(m_Context, rep.image);
        // The file takes the first free name in the folder only once it is complete.
        const fs::path written =
            WriteNewFile(m_Folder, m_BaseName, m_Extension, [this, &rep](const fs::path &part) {
                m_Context.outputURL = part;
                return EmitAsStored(m_Context, rep.image);
            });
        if (written.empty())
            return false;
        // Written files are recorded so Discard can remove them.
        m_Written.push_back(written);
        return true;
    }

    // Removes the files written into the folder, and the folder when this writer made it.
    void Discard() {
        // Errors are ignored so cleanup goes on; removing the folder succeeds only when it is
        // empty, so a folder that already held other files stays.
        std::error_code ignored;
        for (const fs::path &file : m_Written)
            fs::remove(file, ignored);
        if (m_MadeFolder)
            fs::remove(m_Folder, ignored);
    }

private:
    ImageConversionContext &m_Context;
    const fs::path m_Destination;
    std::string m_BaseName;
    std::string m_Extension;
    fs::path m_Folder;
    bool m_MadeFolder = false;
    std::vector<fs::path> m_Written;
};

// The images of the source as the pages of one PDF file, decoded and drawn one at a time.
bool WriteSourcePDF(ImageConversionContext &context, const fs::path &url) {
    return WritePDFFile(context, [&context, &url](cairo_t *cr) {
        // The drawn flag carries a page failure out, because a callback that returns false only
        // stops ForEachSourceImage, which still returns true.
        bool drawn = true;
        const bool read = ForEachSourceImage(context, url, SIZE_MAX, [&context, &drawn, cr](bool) {
            KitSize size;
            drawn = DrawImagePDFPage(cr, context.currentRepresentation->image, nullptr, size);
            return drawn;
        });
        return read && drawn;
    });
}

// Every image of the source written as it is stored, each decoded, written and released before the next:
// into the destination, or into a folder named like it when another image follows the first; the result
// of the last image. A source that fails to decode after images were written leaves none of them.
bool ConvertSourceImagesAsIs(ImageConversionContext &context, const fs::path &url) {
    // An unset output format falls back to the format of the source URL; PDF sends every image to
    // the pages of one file.
    const int32_t format = context.imageFormat != 0 ? context.imageFormat : GetImageFormatOfURL(url);
    if (format == kImageFormatPDF) {
        context.imageFormat = format;
        return WriteSourcePDF(context, url);
    }
    AsIsWriter writer(context);
    bool first = true;
    bool result = false;
    const bool read = ForEachSourceImage(context, url, SIZE_MAX, [&](bool more) {
        if (first) {
            first = false;
            if (context.imageFormat == 0)
                context.imageFormat = GetImageFormatOfURL(context.sourceURL);
            // The folder is decided on the first image, and only when `more` says another follows,
            // so a single image goes to the destination itself. A folder that cannot be made stops
            // decoding with result still false.
            if (more && !writer.UseFolder())
                return false;
        }
        // The result is that of the last image; a failed write does not stop the images after it.
        result = writer.Write(*context.currentRepresentation);
        return true;
    });
    if (read)
        return result;
    // A decoding failure after some images were written removes them, and the folder when this
    // writer made it.
    writer.Discard();
    return false;
}

} // namespace

bool ConvertImageRepresentationsAsIs(ImageConversionContext &context) {
    const auto &reps = context.representations;
    if (reps.empty())
        return false;
    // Without a current representation, the first one becomes current so format and resolution can
    // be derived from it.
    if (!context.currentRepresentation)
        context.currentRepresentation = reps.front();
    if (context.imageFormat == 0)
        context.imageFormat = GetImageFormatOfURL(context.sourceURL);
    if (context.imageFormat == kImageFormatPDF)
        return WritePDF(context);
    AsIsWriter writer(context);
    // A folder is used only for more than one representation.
    if (reps.size() > 1 && !writer.UseFolder())
        return false;
    bool result = false;
    for (const auto &rep : reps)
        result = writer.Write(*rep);
    return result;
}

namespace {

// A cleared context with the output settings both converters share.
void PrepareConversion(ImageConversionContext &context, const ImageConversion &conversion) {
    // The context is cleared first, since the settings after it would otherwise be lost.
    InitImageConversionContext(context);
    SetOutputOptions(context, conversion.options.imageFormat, conversion.destinationURL,
                     conversion.options.quality);
    context.keepMetadata = conversion.options.keepMetadata;
    context.fileAttributes = conversion.fileAttributes;
}

} // namespace

bool ChangeImageFormat(ImageConversion *conversion) {
    if (!conversion || conversion->sourceURL.empty() || conversion->destinationURL.empty())
        return false;
    const XSourceFileGuard source(conversion->sourceURL);
    ImageConversionContext context;
    PrepareConversion(context, *conversion);
    const double resolution = static_cast<double>(conversion->options.resolution);
    // A resolution of 0 asks for each image's own resolution, which AsIsWriter::Write derives from
    // the image.
    SetOutputResolution(context, resolution, resolution);
    SetResolutionFromSource(context, resolution == 0);
    bool result = false;
    try {
        result = ConvertSourceImagesAsIs(context, conversion->sourceURL);
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
    }
    DestroyImageConversionContext(context);
    return result;
}

bool ConvertImageFile(ImageConversion *conversion) {
    if (!conversion || conversion->sourceURL.empty() ||
        (conversion->destinationURL.empty() && !conversion->returnImage))
        return false;
    const XSourceFileGuard source(conversion->sourceURL);
    ImageConversionContext context;
    bool result = false;
    // Without an encoded-data handler, which this entry never sets, only the first image is converted.
    PrepareConversion(context, *conversion);
    // Only for cancellation: this entry reports no progress.
    SetProgressObserver(context, {conversion->progressCallback.object, nullptr});
    try {
        if (LoadSourceImage(context, conversion->sourceURL)) {
            SetColorMode(context, conversion->options.colorMode);
            // This road draws every image upright; each original goes as soon as its upright copy exists.
            for (auto &rep : context.representations)
                rep->image = UprightImage(std::move(rep->image));
            context.currentRepresentation = context.representations.front();
            // A text and an image watermark can both be set; each call sets its own kind.
            if (conversion->addTextWatermark)
                SetStampOptions(context, conversion->watermarkOptions, true);
            if (conversion->addImageWatermark)
                SetStampOptions(context, conversion->watermarkOptions, false);
            // Rotation and flips are set after the upright copies, so they apply to upright
            // pixels; ChangeResolution's redraw test reads them.
            context.rotationAngle = conversion->rotationAngle;
            context.flipFlags = conversion->flipFlags;
            context.returnImage = conversion->returnImage;
            // A cancel during the load stops here.
            result = !(context.observer && context.observer->IsConversionCancelled()) &&
                     ConvertImageWithResize(context, conversion->resizeOptions);
            // resultImage is handed back only on success.
            if (result && conversion->returnImage)
                conversion->resultImage = context.resultImage;
        }
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        result = false;
    }
    DestroyImageConversionContext(context);
    return result;
}

bool ConvertPDFImageRepPages(ImageConversionContext &context) {
    if (!context.pdfImageRep || !context.pdfImageRep->document)
        return false;
    const poppler::document &document = *context.pdfImageRep->document;
    const fs::path folder = context.outputURL;
    const std::string name = context.sourceURL.stem().string();
    const std::string extension = GetOutputFileExtension(context);
    bool result = false;
    // Page numbers are padded to three digits, so page 1 is "001" and page 1000 is "1000".
    for (int i = 0; i < document.pages(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i + 1);
        fs::path output = folder / (name + "-" + number);
        if (!extension.empty())
            output += "." + extension;
        // The page that create_page returns is owned here; a null page fails that page.
        const std::unique_ptr<poppler::page> page(document.create_page(i));
        auto rep = std::make_shared<KitImageRep>();
        try {
            result = page && RenderPageImage(*page, rep->image);
        } catch (const XException &) {
            result = false;
        }
        // A page that fails to render is skipped, and result stays false unless a later page
        // succeeds.
        if (!result)
            continue;
        auto image = std::make_shared<KitImage>();
        image->url = context.sourceURL;
        image->representations.push_back(rep);
        // Each rendered page replaces the context's image and becomes its only representation for
        // the as-is writer.
        context.sourceImage = image;
        context.representations = image->representations;
        context.currentRepresentation = rep;
        context.outputURL = output;
        result = ConvertImageRepresentationsAsIs(context);
        // outputURL is reset to the folder because each page sets its own file name on it.
        context.outputURL = folder;
    }
    return result;
}
