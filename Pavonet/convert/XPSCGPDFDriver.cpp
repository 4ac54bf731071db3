#include "convert/XPSConvertInternal.h"

#include "XException.h"
#include "cg/XCGDrawingContext.h"
#include "cg/XCGPDFContext.h"
#include "convert/XPSConversionSettings.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "font/XFreeTypeLibrary.h"
#include "render/XPSRenderInternal.h"
#include "stream/XSafeOutputFile.h"

#include <cerrno>
#include <memory>
#include <new>

int32_t ConvertXPSToPDFWithCoreGraphics(XPSDocument &document, const std::filesystem::path &destinationURL,
                                        bool throughWriter, std::string *writerFailure,
                                        XSafeOutputFile *outputFile) {
    document.fontCache.reset();
    XPSLinkTarget *cursor = document.linkTargets.get();
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    const double scale = document.resolution / 96.0;

    XSafeOutputFile ownFile;
    XSafeOutputFile &file = outputFile ? *outputFile : ownFile;
    std::unique_ptr<XCGPDFContext> pdf;
    std::unique_ptr<XCGDrawingContext> device;
    int32_t stopCode = 0;
    int64_t completePages = 0;
    try {
        for (XPSPage *page = document.pages.get(); page; page = page->next.get()) {
            if (IsXPSConversionCancelled(document))
                break;
            // Nothing drawn now would reach the file.
            if (pdf && pdf->OutputFailed())
                break;
            LoadXPSPage(*page);
            const XRect mediaBox{0, 0, page->width * scale, page->height * scale};
            if (!pdf) {
                if (file.WritePath().empty())
                    file.Open(destinationURL,
                              document.settings ? document.settings->sourceURL : std::filesystem::path());
                errno = 0;
                pdf = XCGPDFContext::Create(file.WritePath().c_str(), mediaBox, throughWriter);
                if (!pdf) {
                    document.memoryExhausted = errno == ENOMEM;
                    stopCode = kOutputFileFailed;
                    break;
                }
                device = std::make_unique<XCGDrawingContext>(pdf.get());
            }
            pdf->BeginPage(mediaBox);
            device->SetPageSize(page->width, page->height);
            try {
                RenderXPSPage(*page, device.get(), document.fontCache, fontLibrary, document, cursor);
            } catch (const XException &) {
                // What the page drew so far is kept, and the file is completed with it.
                pdf->EndPage();
                throw;
            }
            pdf->EndPage();
            ++completePages;
            ReleaseXPSPageMarkup(*page);
        }
    } catch (const XException &e) {
        stopCode = e.code;
    } catch (const std::bad_alloc &) {
        document.memoryExhausted = true;
    }

    // Without a complete page the result is the code that stopped the conversion, and no file is kept; nor
    // is one when memory ran short.
    // A cancelled file is given up: nothing more of it is written and nothing committed.
    const bool cancelled = IsXPSConversionCancelled(document);
    int32_t result = 0;
    if (cancelled)
        result = 0;
    else if (document.memoryExhausted)
        result = kAllocationFailed;
    else if (!pdf || completePages == 0)
        result = stopCode != 0 ? stopCode : kOutputFileFailed;
    device.reset();
    if (pdf && cancelled)
        pdf->Abandon();
    if (pdf) {
        if (!pdf->Close() && result == 0 && !cancelled) {
            document.memoryExhausted = pdf->MemoryExhausted();
            result = document.memoryExhausted ? kAllocationFailed
                     : pdf->WriterFailed()    ? kPDFOutputUnrecognised
                                              : kOutputFileFailed;
            if (writerFailure)
                *writerFailure = pdf->WriterFailure();
            if (result == kOutputFileFailed)
                NoteXPSOutputError(document, pdf->WriteError());
        }
        pdf.reset();
        if (result == 0 && !cancelled && !file.Commit())
            result = kOutputFileFailed;
    }
    if (result == kOutputFileFailed || result == kOutputIsSource)
        NoteXPSOutputError(document, file.Error());
    document.fontCache.reset();
    return result;
}
