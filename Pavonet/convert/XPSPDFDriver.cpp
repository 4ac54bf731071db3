#include "convert/XPSConvertInternal.h"

#include "XException.h"
#include "cairo/XCairoDrawingContext.h"
#include "cairo/XCairoFontCaches.h"
#include "convert/XPSConversionSettings.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "font/XFreeTypeLibrary.h"
#include "geometry/XPoint.h"
#include "pdf/XCairoPDFSurface.h"
#include "pdf/XPDFText.h"
#include "render/XPSImageCache.h"
#include "render/XPSRenderInternal.h"
#include "stream/XSafeOutputFile.h"

#include <cairo.h>

#include <cerrno>
#include <new>
#include <string>

namespace {

// Bytes of image surfaces the device keeps between pages, so that an image on several pages is embedded
// once; as much as the document keeps of decoded images.
constexpr int64_t kMaxKeptImageBytes = XPSImageCache::kMaxBytes;

// The PDF being written: made at the first page that can be written, then used for every page.
struct PDFOutput {
    PDFOutput() = default;
    PDFOutput(const PDFOutput &) = delete;
    PDFOutput &operator=(const PDFOutput &) = delete;
    ~PDFOutput() {
        device.reset();
        if (cairo)
            cairo_destroy(cairo);
    }

    std::unique_ptr<XCairoPDFSurface> surface;
    cairo_t *cairo = nullptr;
    std::unique_ptr<XCairoDrawingContext> device;
};

// Makes the surface, context and device for a first page of `width` by `height`; false when one of them
// cannot be made (nothing is kept then), with errno saying why.
bool OpenPDFOutput(PDFOutput &output, const XSafeOutputFile &file, const XPSDocument &document, double width,
                   double height, bool throughWriter) {
    std::unique_ptr<XCairoPDFSurface> surface =
        XCairoPDFSurface::Create(file.WritePath().c_str(), width, height, throughWriter);
    if (!surface)
        return false;
    cairo_t *cairo = cairo_create(surface->Surface());
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        errno = ENOMEM;
        return false;
    }
    output.surface = std::move(surface);
    output.cairo = cairo;
    if (document.progressInfo)
        output.surface->SetCancelFlag(&document.progressInfo->cancelRequested);
    output.device = std::make_unique<XCairoDrawingContext>(cairo, output.surface.get());
    output.device->SetImageCompression(document.imageCompression, document.imageQuality);
    return true;
}

// Names (0, 0) of each page from `firstIndex` to `lastIndex` whose byte is set, by its index.
void NameLinkedPages(std::span<const uint8_t> linkedPages, XDrawingContext &device, int64_t firstIndex,
                     int64_t lastIndex) {
    for (size_t i = 0; i < linkedPages.size(); ++i) {
        if (!linkedPages[i] || int64_t(i) < firstIndex || int64_t(i) > lastIndex)
            continue;
        const std::string name = std::to_string(i);
        device.AddNamedDestination(name.c_str(), name.size(), static_cast<int32_t>(i), XPoint(0, 0));
    }
}

} // namespace

void AddXPSPageLinkTargets(XPSDocument &document, XPSLinkTarget *first, XDrawingContext &device) {
    if (!document.currentPage)
        return;
    const int32_t pageIndex = document.currentPage->index;
    for (XPSLinkTarget *target = first; target && target->pageIndex == pageIndex;
         target = target->next.get()) {
        if (!target->placed)
            device.AddNamedDestination(target->name.c_str(), target->name.size(), pageIndex, XPoint(0, 0));
    }
}

void AddXPSPageNumberDestinations(const XPSDocument &document, XDrawingContext &device, int64_t firstIndex,
                                  int64_t lastIndex) {
    NameLinkedPages(document.linkedPages, device, firstIndex, lastIndex);
}

void AddPageNumberDestinations(std::span<const uint8_t> linkedPages, XDrawingContext &device) {
    NameLinkedPages(linkedPages, device, 0, INT64_MAX);
}

void SetXPSPDFMetadata(const XPSDocument &document, XCairoPDFSurface *surface, std::time_t now) {
    const XPSCoreProperties *properties = document.coreProperties;
    if (!surface || !properties)
        return;
    if (!properties->title.empty())
        surface->SetDocumentInfo(XPDFInfoKind::kTitle, properties->title);
    if (!properties->creator.empty())
        surface->SetDocumentInfo(XPDFInfoKind::kCreator, properties->creator);
    if (!properties->subject.empty())
        surface->SetDocumentInfo(XPDFInfoKind::kSubject, properties->subject);
    if (!properties->keywords.empty())
        surface->SetDocumentInfo(XPDFInfoKind::kKeywords, properties->keywords);
    const std::string date = FormatPDFUTCDate(now);
    surface->SetDocumentInfo(XPDFInfoKind::kCreationDate, date);
    surface->SetDocumentInfo(XPDFInfoKind::kModDate, date);
    surface->SetDocumentInfo(XPDFInfoKind::kProducer, "Cadmel PDF Engine v1.0");
}

int32_t ConvertXPSToPDF(XPSDocument &document, const std::filesystem::path &destinationURL,
                        bool throughWriter, std::string *writerFailure, XSafeOutputFile *outputFile) {
    document.fontCache.reset();
    XPSLinkTarget *cursor = document.linkTargets.get();
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    int64_t first = 0;
    int64_t last = 0;
    ApplyXPSPageRange(document, first, last);
    const double scale = document.resolution / 96.0;

    XSafeOutputFile ownFile;
    XSafeOutputFile &file = outputFile ? *outputFile : ownFile;
    PDFOutput output;
    bool outputFailed = false;
    int64_t firstWritten = 0;
    int32_t stopCode = 0;
    try {
        int64_t i = 0;
        for (XPSPage *page = document.pages.get(); page && i < last; page = page->next.get(), ++i) {
            if (IsXPSConversionCancelled(document))
                break;
            if (i < first - 1) {
                PostXPSPageProgress(document, i);
                continue;
            }
            // Nothing drawn now would reach the file.
            if (output.surface && output.surface->OutputFailed())
                break;
            LoadXPSPage(*page);
            const double width = page->width * scale;
            const double height = page->height * scale;
            if (!output.device) {
                if (file.WritePath().empty())
                    file.Open(destinationURL,
                              document.settings ? document.settings->sourceURL : std::filesystem::path());
                errno = 0;
                outputFailed = !OpenPDFOutput(output, file, document, width, height, throughWriter);
                if (outputFailed && errno == ENOMEM)
                    document.memoryExhausted = true;
                else if (outputFailed)
                    NoteXPSOutputError(document, errno);
                if (output.device) {
                    firstWritten = i;
                    output.device->SetDocumentPages(document.pageCount, static_cast<int32_t>(i),
                                                    static_cast<int32_t>(last - 1));
                }
            }
            if (output.device) {
                document.currentPage = page;
                output.surface->BeginPage(width, height);
                RenderXPSPage(*page, output.device.get(), document.fontCache, fontLibrary, document, cursor);
                AddXPSPageLinkTargets(document, cursor, *output.device);
                output.device->AddPageLinks(page->links.get());
                output.surface->EndPage();
                output.device->TrimImageSurfaces(kMaxKeptImageBytes);
            }
            ReleaseXPSPageMarkup(*page);
            PostXPSPageProgress(document, i);
        }
        if (IsXPSConversionCancelled(document))
            XThrow(kXPSCancelled);
        if (output.device)
            AddXPSPageNumberDestinations(document, *output.device, firstWritten, last - 1);
        BuildXPSOutline(document);
        if (document.outline && output.device)
            output.device->WriteOutline(document.outline);
        LoadXPSCoreProperties(document);
        SetXPSPDFMetadata(document, output.surface.get(), std::time(nullptr));
    } catch (const XException &e) {
        stopCode = e.code;
    } catch (const std::bad_alloc &) {
        document.memoryExhausted = true;
    }

    // A cancelled conversion gives its file up wherever it is, pages or completion: nothing more is written
    // and nothing committed. A run short of memory fails whatever it wrote. Otherwise, without a complete
    // page the result is the code that stopped the range, or the output's failure.
    bool cancelled = IsXPSConversionCancelled(document);
    int32_t result = 0;
    if (cancelled)
        result = 0;
    else if (document.memoryExhausted)
        result = kAllocationFailed;
    else if (!output.surface || output.surface->PageCount() == 0)
        result = stopCode != 0 ? stopCode : outputFailed ? kOutputFileFailed : 0;
    if (output.surface) {
        if (cancelled)
            output.surface->Abandon();
        output.device.reset();
        cairo_destroy(output.cairo);
        output.cairo = nullptr;
        if (!cancelled && result == 0 && !output.surface->Finish()) {
            cancelled = output.surface->Cancelled();
            document.memoryExhausted = !cancelled && output.surface->MemoryExhausted();
            result = cancelled                      ? 0
                     : document.memoryExhausted      ? kAllocationFailed
                     : output.surface->WriterFailed() ? kPDFOutputUnrecognised
                                                     : kOutputFileFailed;
            if (writerFailure && result == kPDFOutputUnrecognised)
                *writerFailure = output.surface->WriterFailure();
        } else if (!cancelled && result == 0 && !file.Commit()) {
            result = kOutputFileFailed;
        }
        if (result == kOutputFileFailed)
            NoteXPSOutputError(document, output.surface->WriteError());
        output.surface.reset();
    }
    if (result == kOutputFileFailed || result == kOutputIsSource)
        NoteXPSOutputError(document, file.Error());
    document.fontCache.reset();
    document.currentPage = nullptr;
    // Every cairo object of this conversion is gone; conversions that run one at a time leave nothing
    // of their fonts in cairo (where the program permits it, see XCairoFontCaches.h).
    ResetCairoFontCaches();
    return result;
}
