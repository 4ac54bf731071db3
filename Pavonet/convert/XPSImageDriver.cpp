#include "convert/XPSConversionSettings.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "render/XPSRenderInternal.h"

#include "XException.h"
#include "extract/XImageExtractorDrawingContext.h"
#include "font/XFreeTypeLibrary.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

int32_t ExtractXPSImages(XPSDocument &document, int32_t kind) {
    XPStoPDFConversionSettings &settings = *document.settings;
    const std::filesystem::path folder = settings.destinationURL;
    const std::string baseName = settings.sourceURL.stem().string();
    XPSLinkTarget *linkCursor = document.linkTargets.get();
    document.fontCache.reset();
    int64_t first = 1;
    int64_t last = 0;
    ApplyXPSPageRange(document, first, last);

    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return kOutputFileFailed;

    std::unique_ptr<XImageExtractorDrawingContext> device;
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    try {
        int64_t i = 0;
        for (XPSPage *page = document.pages.get(); page; page = page->next.get(), ++i) {
            if (IsXPSConversionCancelled(document))
                break;
            if (i >= first - 1) {
                // A folder that took no image takes no more.
                if (i >= last || (device && device->m_WriteFailed))
                    break;
                LoadXPSPage(*page);
                if (!device)
                    device = std::make_unique<XImageExtractorDrawingContext>(
                        folder, baseName, settings.quality, kind, settings.imageExtractorOption);
                device->m_PageNumber = static_cast<int32_t>(i + 1);
                device->m_ImageCounter = 1;
                document.currentPage = page;
                RenderXPSPage(*page, device.get(), document.fontCache, fontLibrary, document, linkCursor);
                ReleaseXPSPageMarkup(*page);
            }
            PostXPSPageProgress(document, i);
        }
    } catch (const XException &) {
        // The images written so far stay.
    } catch (const std::bad_alloc &) {
        document.memoryExhausted = true;
    }

    document.fontCache.reset();
    const bool failed = device && device->m_WriteFailed;
    if (failed)
        NoteXPSOutputError(document, device->m_WriteError);
    device.reset();
    fontLibrary.reset();
    return failed ? kOutputFileFailed : 0;
}
