#include "convert/XPSConvert.h"
#include "convert/XPSConvertInternal.h"

#include "XException.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XProgressInfo.h"
#include "extract/XImageExtractorDrawingContext.h"
#include "pdf/XPDFCompressingWriter.h"
#include "stream/XBuffer.h"
#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

// The driver's result: 0, or the code of an output that could not be made.
// cairo's PDF bytes go through the compressing writer when `throughWriter` is set; a PDF is written
// through `pdfFile`.
int32_t RunDriver(XPSDocument &document, XPStoPDFConversionSettings &settings,
                  std::vector<XPSOutlineExportEntry> *outline, bool throughWriter, std::string &writerFailure,
                  XSafeOutputFile &pdfFile) {
    switch (settings.conversionType) {
    case kXPSConvertToPDF: {
        const int32_t result =
            settings.useCoreGraphicsPDF
                ? ConvertXPSToPDFWithCoreGraphics(document, settings.destinationURL, throughWriter,
                                                  &writerFailure, &pdfFile)
                : ConvertXPSToPDF(document, settings.destinationURL, throughWriter, &writerFailure, &pdfFile);
        if (result == 0 && outline)
            CopyXPSOutlineToArray(document, outline);
        return result;
    }
    case kXPSConvertToUTF8Text:
    case kXPSConvertToUTF16Text:
        return ConvertXPSToText(document);
    case kXPSExtractJPEGImages:
        return ExtractXPSImages(document, XImageExtractorDrawingContext::kKindJPEG);
    case kXPSExtractJPEG2000Images:
        return ExtractXPSImages(document, XImageExtractorDrawingContext::kKindJPEG2000);
    case kXPSExtractPNGImages:
        return ExtractXPSImages(document, XImageExtractorDrawingContext::kKindPNG);
    case kXPSExtractTIFFImages:
        return ExtractXPSImages(document, XImageExtractorDrawingContext::kKindTIFF);
    case kXPSExtractBMPImages:
        return ExtractXPSImages(document, XImageExtractorDrawingContext::kKindBMP);
    default:
        return 0;
    }
}

// Opens the settings' source afresh and runs the driver, with cairo's PDF bytes through the compressing
// writer or not; the driver's result, or kNotOpened.
constexpr int32_t kNotOpened = 1;
int32_t ConvertOnce(XPStoPDFConversionSettings &settings, std::vector<XPSOutlineExportEntry> *outline,
                    bool throughWriter, std::string &writerFailure, XSafeOutputFile &pdfFile) {
    XPSDocument document;
    // Reading the package stops too when the conversion is cancelled.
    SetXPSProgressInfo(document, settings.progressInfo);
    int32_t result = kNotOpened;
    try {
        if (OpenXPSDocument(document, settings.sourceURL) && document.pages) {
            LoadXPSPage(*document.pages);
            SetXPSImageCompression(document, settings.pdfImageCompression, settings.quality);
            SetXPSResolution(document, settings.resolution);
            document.settings = &settings;
            result = kOutputFileFailed;
            result = RunDriver(document, settings, outline, throughWriter, writerFailure, pdfFile);
        }
    } catch (const XException &) {
    } catch (const std::bad_alloc &) {
        document.memoryExhausted = true;
    }
    // A cancelled run is no failure (its drivers keep nothing once cancelled). Whatever was written, a run
    // short of memory fails; so does one whose first page lacked it.
    settings.imagesLeftOut = std::move(document.imagesLeftOut);
    if (settings.progressInfo && settings.progressInfo->cancelRequested.load() != 0)
        return 0;
    settings.memoryExhausted =
        document.memoryExhausted || result == kAllocationFailed || result == kBufferCannotGrow;
    if (settings.memoryExhausted)
        result = kAllocationFailed;
    return result;
}

} // namespace

bool ConvertXPSFile(XPStoPDFConversionSettings *settings, std::vector<XPSOutlineExportEntry> *outline) {
    if (!settings)
        return false;
    settings->imagesLeftOut.clear();
    settings->outputError = 0;
    settings->memoryExhausted = false;
    std::string writerFailure;
    // Open across both attempts, so that a pipe or device is opened once and gets one whole PDF.
    XSafeOutputFile pdfFile;
    int32_t result = ConvertOnce(*settings, outline, true, writerFailure, pdfFile);
    // Rare, and decided by the document's bytes: the document is converted again into the same output,
    // written anew from its start, nothing of the first attempt kept.
    if (result == kPDFOutputUnrecognised) {
        std::printf("warning: the PDF writer could not follow cairo's output (%s); the document is converted "
                    "again with cairo's bytes as written\n",
                    writerFailure.empty() ? "no detail" : writerFailure.c_str());
        result = ConvertOnce(*settings, outline, false, writerFailure, pdfFile);
    }
    return result == 0;
}
