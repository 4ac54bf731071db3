/*
 * Translates the option panel's values into the engine's XPS settings and the kit's image
 * settings, and holds the checks the panel applies to a page range and a resolution.
 */
#include "core/ConversionSettings.h"

void GetXPStoAllConversionSettings(XPStoPDFConversionSettings &settings, const ConversionOptions &options,
                                   XProgressInfo *progressInfo) {
    if (settings.conversionType != kXPSConvertToPDF) {
        settings.pdfImageCompression = 0;
        settings.quality = 0;
    } else {
        settings.pdfImageCompression = options.pdfCompressionTag;
        const bool lossy = options.pdfCompressionTag == 1 || options.pdfCompressionTag == 2;
        // Quality applies only to the lossy tags 1 and 2: tag 1 with pdfQualityTag 80 gives 0.8,
        // while tag 3 gives 0.
        settings.quality = lossy ? double(float(options.pdfQualityTag) / 100.0f) : 0.0;
    }
    settings.pageRangeType = options.pageRangeType;
    settings.startPage = options.startPage;
    settings.endPage = options.endPage;
    settings.resolution = kPDFResolution;
    settings.useCoreGraphicsPDF = false;
    if (progressInfo)
        progressInfo->cancelRequested.store(0);
    settings.progressInfo = progressInfo;
}

int32_t ExtractionTypeForImageFormat(int32_t imageFormat) {
    switch (imageFormat) {
    case kImageFormatJPEG2000:
        return kXPSExtractJPEG2000Images;
    case kImageFormatPNG:
        return kXPSExtractPNGImages;
    case kImageFormatTIFF:
        return kXPSExtractTIFFImages;
    case kImageFormatBMP:
        return kXPSExtractBMPImages;
    default:
        return kXPSExtractJPEGImages;
    }
}

namespace {

bool InMask(uint32_t mask, int32_t code) {
    // Tests bit `code` of the mask, counting from the least significant bit; codes outside 0 to 31
    // are false instead of shifting out of range.
    return code >= 0 && code < 32 && (mask >> code & 1u) != 0;
}

} // namespace

bool ResolutionBoxEnabledForFormat(int32_t imageFormat) {
    return InMask(0x802C92u, imageFormat);
}

bool ResolutionUsedForFormat(int32_t imageFormat) {
    return InMask(0x800C92u, imageFormat);
}

bool QualitySliderEnabledForFormat(int32_t imageFormat) {
    return imageFormat == kImageFormatJPEG2000 || imageFormat == kImageFormatJPEG;
}

void GetConversionSettings(ImageConversion &conversion, const ConversionOptions &options) {
    // A format outside 1 to 23 falls back to JPEG before any lookup.
    const int32_t format =
        options.imageFormat >= 1 && options.imageFormat <= 23 ? options.imageFormat : kImageFormatJPEG;
    conversion.options.imageFormat = format;
    if (format == kImageFormatJPEG2000 || format == kImageFormatJPEG || format == kImageFormatPDF)
        conversion.options.quality = options.imageQuality;
    // A format whose chosen resolution is not used renders at 72.
    conversion.options.resolution = ResolutionUsedForFormat(format) ? options.resolution : 72;
    conversion.options.colorMode = 1;
    conversion.options.pageRangeType = options.pageRangeType;
    conversion.options.firstPage = options.startPage;
    conversion.options.lastPage = options.endPage;
}

bool PageRangeIsValid(int32_t pageRangeType, int64_t startPage, int64_t endPage) {
    // Only a span is checked: start 3 with end 2 fails, while any other range type passes whatever
    // the pages.
    return pageRangeType != kXPSPageSpan || (startPage >= 1 && endPage >= 1 && endPage >= startPage);
}

ResolutionCheck CheckResolution(int64_t resolution) {
    if (resolution < 1 || resolution > 4608)
        return ResolutionCheck::Invalid;
    // For example, 600 is Valid, 1000 is High, and 0 or 5000 is Invalid.
    return resolution > 800 ? ResolutionCheck::High : ResolutionCheck::Valid;
}
