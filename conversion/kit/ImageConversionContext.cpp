/*
 * Setters and helpers for the per-run ImageConversionContext. The entry point resets the context
 * with InitImageConversionContext, fills it through the Set functions from its ImageConversion,
 * lets the converters read and update it, and tears it down with DestroyImageConversionContext.
 * The setters store values without checking them. Only ResolvePageRange interprets them, and it
 * writes a clamped value back into the context.
 */
#include "kit/ImageConversionContext.h"

#include "kit/ImageFormatOfURL.h"
#include "kit/ImageFormats.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

void InitImageConversionContext(ImageConversionContext &context) {
    // Assigning a fresh value resets every field to its default initializer, so succeeded starts
    // at 1 and every pointer and handler is null. Shared resources still held are dropped by this
    // assignment, but a temporary source file is only deleted by Destroy.
    context = ImageConversionContext{};
}

void DestroyImageConversionContext(ImageConversionContext &context) {
    context.sourceImage.reset();
    context.pdfDocument.reset();
    context.encodedData.clear();
    // clear alone keeps the capacity; shrink_to_fit asks for the buffer itself to be freed as
    // well.
    context.encodedData.shrink_to_fit();
    context.resultImage.reset();
    // The error_code overload keeps a missing or undeletable file from throwing out of the
    // teardown.
    if (context.sourceIsTemporary && !context.sourceURL.empty()) {
        std::error_code ignored;
        std::filesystem::remove(context.sourceURL, ignored);
    }
}

void SetOutputOptions(ImageConversionContext &context, int32_t format, const std::filesystem::path &outputURL,
                      double quality) {
    context.imageFormat = format;
    context.outputURL = outputURL;
    context.quality = quality;
}

void SetOutputResolution(ImageConversionContext &context, double x, double y) {
    context.resolutionX = x;
    context.resolutionY = y;
}

void SetPassword(ImageConversionContext &context, std::optional<std::string> password) {
    // An empty optional means no password; the by-value parameter is moved in rather than copied
    // again.
    context.password = std::move(password);
}

void SetPageRange(ImageConversionContext &context, int64_t firstPage, int64_t lastPage,
                  int32_t pageRangeType) {
    context.firstPage = firstPage;
    context.lastPage = lastPage;
    context.pageRangeType = pageRangeType;
}

void SetOutputNaming(ImageConversionContext &context, std::string_view baseName, bool pageRangeGiven,
                     bool overwriteExisting) {
    context.baseName = baseName;
    context.pageRangeGiven = pageRangeGiven;
    context.overwriteExisting = overwriteExisting;
}

void SetProgressObserver(ImageConversionContext &context, const ProgressCallbackInfo &progress) {
    context.observer = progress.object;
    context.progressSelector = progress.selector;
}

void SetUseMultipleThreads(ImageConversionContext &context, bool useMultipleThreads) {
    context.useMultipleThreads = useMultipleThreads;
}

void SetResolutionFromSource(ImageConversionContext &context, bool resolutionFromSource) {
    context.resolutionFromSource = resolutionFromSource;
}

void SetColorMode(ImageConversionContext &context, int32_t colorMode) {
    context.colorMode = colorMode;
}

void SetQuality(ImageConversionContext &context, double quality) {
    context.quality = quality;
}

void SetReserved(ImageConversionContext &context, int32_t reserved) {
    context.reserved = reserved;
}

void SetImageFormat(ImageConversionContext &context, int32_t imageFormat) {
    context.imageFormat = imageFormat;
}

void SetOutputURL(ImageConversionContext &context, const std::filesystem::path &outputURL) {
    context.outputURL = outputURL;
}

void SetOrientation(ImageConversionContext &context, int32_t orientation) {
    context.orientation = orientation;
}

// Only the eight listed angles change the orientation. An angle such as 45 or 450 keeps whatever
// was set before, so a default must already be in place.
void SetOrientationFromAngle(ImageConversionContext &context, int64_t degrees) {
    switch (degrees) {
    case 0:
    case 360:
        context.orientation = 1;
        break;
    case 180:
    case -180:
        context.orientation = 3;
        break;
    case 90:
    case -270:
        // 90 and -270 describe the same quarter turn, so both give orientation 6; 270 and -90
        // likewise share 8 below.
        context.orientation = 6;
        break;
    case 270:
    case -90:
        context.orientation = 8;
        break;
    default:
        break;
    }
}

// Each call copies only its own part, so the text and image settings can come from two different
// records. referenceSize is copied by both parts, so the size from the last call holds for both
// stamps.
void SetStampOptions(ImageConversionContext &context, const WatermarkOptions &options, bool textPart) {
    WatermarkOptions &stamp = context.stamp;
    if (textPart) {
        stamp.text = options.text;
        stamp.textOrigin = options.textOrigin;
        stamp.referenceSize = options.referenceSize;
        stamp.font = options.font;
        stamp.fontSize = options.fontSize;
        stamp.textDrawingMode = options.textDrawingMode;
        stamp.textColor = options.textColor;
        stamp.lineWidth = options.lineWidth;
        stamp.textAlpha = options.textAlpha;
        stamp.characterSpacing = options.characterSpacing;
        stamp.rotationAngle = options.rotationAngle;
        stamp.hasShadow = options.hasShadow;
        stamp.shadowColor = options.shadowColor;
        stamp.shadowBlur = options.shadowBlur;
        stamp.shadowOffsetX = options.shadowOffsetX;
        stamp.shadowOffsetY = options.shadowOffsetY;
        stamp.textEndPoint = options.textEndPoint;
        context.addTextStamp = 1;
    } else {
        stamp.imageOrigin = options.imageOrigin;
        stamp.imageEndPoint = options.imageEndPoint;
        stamp.image = options.image;
        stamp.imageAlpha = options.imageAlpha;
        stamp.imageScale = options.imageScale;
        stamp.referenceSize = options.referenceSize;
        context.addImageStamp = 1;
    }
}

int32_t SourceImageFormat(const ImageConversionContext &context) {
    return GetImageFormatOfURL(context.sourceURL);
}

std::string GetOutputFileExtension(const ImageConversionContext &context) {
    return GetImageFileExtension(context.imageFormat);
}

// Copies the format's type identifier view into an owned string, so the result outlives any table
// behind the view.
std::string CopyFormatUTI(const ImageConversionContext &context) {
    return std::string(GetFormatUTI(context.imageFormat));
}

void ResolvePageRange(ImageConversionContext &context, int64_t count, int64_t &first, int64_t &last) {
    // Example for type 2 with count 10: firstPage 12 and lastPage 5 give pages 1 to 5. firstPage 3
    // and lastPage 0 store lastPage 1 back into the context and give 1 to 1, through the final
    // min.
    if (context.pageRangeType == 2) {
        first = context.firstPage >= 1 && context.firstPage <= count ? context.firstPage : 1;
        if (context.lastPage < 1)
            context.lastPage = 1;
        last = std::min(context.lastPage, count);
        first = std::min(first, last);
    } else if (context.pageRangeType == 1) {
        // The unsigned casts reject negative values in the same comparison: firstPage -1 turns
        // into a huge number and falls back to page 1, as does firstPage 5 with count 3.
        first = last =
            static_cast<uint64_t>(context.firstPage) <= static_cast<uint64_t>(count) ? context.firstPage : 1;
    } else {
        // With count 0 this gives first 1 and last 0, an empty range.
        first = 1;
        last = count;
    }
}
