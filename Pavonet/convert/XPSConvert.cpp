#include "convert/XPSConvert.h"
#include "convert/XPSConvertInternal.h"

#include "XException.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "extract/XImageExtractorDrawingContext.h"

namespace {

// The driver's result: 0, or the code of an output that could not be made.
int32_t RunDriver(XPSDocument &document, XPStoPDFConversionSettings &settings,
                  std::vector<XPSOutlineExportEntry> *outline) {
    switch (settings.conversionType) {
    case kXPSConvertToPDF: {
        const int32_t result = settings.useCoreGraphicsPDF
                                   ? ConvertXPSToPDFWithCoreGraphics(document, settings.destinationURL)
                                   : ConvertXPSToPDF(document, settings.destinationURL);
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

} // namespace

bool ConvertXPSFile(XPStoPDFConversionSettings *settings, std::vector<XPSOutlineExportEntry> *outline) {
    if (!settings)
        return false;
    settings->imagesLeftOut.clear();
    XPSDocument document;
    if (!OpenXPSDocument(document, settings->sourceURL))
        return false;
    if (!document.pages)
        return false;
    try {
        LoadXPSPage(*document.pages);
    } catch (const XException &) {
        return false;
    }
    SetXPSProgressInfo(document, settings->progressInfo);
    SetXPSImageCompression(document, settings->pdfImageCompression, settings->quality);
    SetXPSResolution(document, settings->resolution);
    document.settings = settings;
    bool converted = false;
    try {
        converted = RunDriver(document, *settings, outline) == 0;
    } catch (const XException &) {
    }
    settings->imagesLeftOut = document.imagesLeftOut;
    return converted;
}
