/*
 * Writes the plain text of an XPS document's pages, within the range the settings give, to the
 * destination file as UTF-8 or UTF-16 after a byte order mark. Each page is rendered through a
 * text extraction device into its own text page, which is post-processed and exported. A write
 * failure discards the file and returns kOutputFileFailed. A thrown code keeps the text of the
 * complete pages, unless the range's first page failed. Running out of memory discards the file.
 */
#include "convert/XPSConversionSettings.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "render/XPSRenderInternal.h"

#include "XException.h"
#include "font/XFreeTypeLibrary.h"
#include "output/XOutputFileStream.h"
#include "pagetext/XTextExtractionContext.h"
#include "pagetext/XTextPage.h"
#include "pagetext/XTextStyleList.h"

#include <memory>
#include <new>
#include <string>

namespace {

// Renders one page into a new text page and writes its plain text; false when the stream refused it.
bool WritePageText(XPSDocument &document, XPSPage &page, XTextStyleList &styles, bool utf16,
                   std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSLinkTarget *&linkCursor,
                   XOutputStream &stream) {
    LoadXPSPage(page);
    XTextPage textPage(GetXPSPageMediaBox(page));
    {
        XTextExtractionContext device(&styles, &textPage, nullptr);
        document.currentPage = &page;
        RenderXPSPage(page, &device, document.fontCache, fontLibrary, document, linkCursor);
    }
    ReleaseXPSPageMarkup(page);
    textPage.PostProcess();
    XBufferPtr text = textPage.ExportPlainText(utf16);
    // A page with no text gives no buffer and counts as written.
    return !text || stream.WriteBuffer(text.get()) >= 0;
}

} // namespace

int32_t ConvertXPSToText(XPSDocument &document) {
    XPStoPDFConversionSettings &settings = *document.settings;
    const std::string path = settings.destinationURL.string();
    XPSLinkTarget *linkCursor = document.linkTargets.get();
    document.fontCache.reset();
    int64_t first = 1;
    int64_t last = 0;
    ApplyXPSPageRange(document, first, last);
    const bool utf16 = settings.conversionType == kXPSConvertToUTF16Text;

    XOutputFileStream stream;
    try {
        stream.Open(path.c_str(), settings.sourceURL);
    } catch (const XException &) {
        NoteXPSOutputError(document, stream.Error());
        throw;
    }

    bool written = XTextPage::WriteByteOrderMark(stream, utf16);
    XTextStyleList styles;
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    // A code that stopped the range's first page leaves no text.
    bool rangeStarted = false;
    bool pageWritten = false;
    int32_t stopCode = 0;
    try {
        int64_t i = 0;
        for (XPSPage *page = document.pages.get(); page && written; page = page->next.get(), ++i) {
            if (IsXPSConversionCancelled(document))
                break;
            // i counts from 0 while the range is 1-based. With first 2 and last 3, pages at i 1
            // and 2 are written and i 3 ends the loop.
            if (i >= first - 1) {
                if (i >= last)
                    break;
                // rangeStarted is set before the page is written and pageWritten after, so a throw
                // inside the range's first page leaves only rangeStarted set.
                rangeStarted = true;
                written = WritePageText(document, *page, styles, utf16, fontLibrary, linkCursor, stream);
                pageWritten = true;
            }
            // Progress is posted for the pages skipped before the range as well.
            PostXPSPageProgress(document, i);
        }
        // A throw while reading the core properties stops the conversion just as a page's throw
        // does.
        LoadXPSCoreProperties(document);
    } catch (const XException &e) {
        // The text stops after the last complete page.
        stopCode = e.code;
    } catch (const std::bad_alloc &) {
        stopCode = kAllocationFailed;
        document.memoryExhausted = true;
    }

    document.fontCache.reset();
    fontLibrary.reset();
    if (!written || (stopCode != 0 && rangeStarted && !pageWritten) || document.memoryExhausted) {
        if (!written)
            NoteXPSOutputError(document, stream.Error());
        stream.Discard();
        return written ? stopCode : kOutputFileFailed;
    }
    // A code that stopped after complete pages still closes the file and returns 0.
    if (stream.Close() == 0)
        return 0;
    NoteXPSOutputError(document, stream.Error());
    return kOutputFileFailed;
}
