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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <string>

namespace {

// A new empty file beside `path`, named after it with a random suffix; empty when none could be made.
std::string CreateTemporarySibling(const std::string &path) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(entropy()));
        std::string candidate = path + suffix;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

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

    // A regular file is written beside the destination and takes its name only once complete; a device or
    // pipe named as the destination is written in place.
    struct stat existing {};
    const bool inPlace = ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
    const std::string temporary = inPlace ? path : CreateTemporarySibling(path);
    if (temporary.empty())
        XThrow(kOutputFileFailed);
    XOutputFileStream stream;
    try {
        stream.Open(temporary.c_str());
    } catch (const XException &) {
        if (!inPlace)
            std::remove(temporary.c_str());
        throw;
    }

    bool written = XTextPage::WriteByteOrderMark(stream, utf16);
    XTextStyleList styles;
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    try {
        int64_t i = 0;
        for (XPSPage *page = document.pages.get(); page && written; page = page->next.get(), ++i) {
            if (document.progressInfo && document.progressInfo->cancelRequested.load() != 0)
                break;
            if (i >= first - 1) {
                if (i >= last)
                    break;
                written = WritePageText(document, *page, styles, utf16, fontLibrary, linkCursor, stream);
            }
            PostXPSPageProgress(document, i);
        }
        LoadXPSCoreProperties(document);
    } catch (const XException &) {
        // The text stops after the last complete page.
    } catch (const std::bad_alloc &) {
    }

    if (stream.Close() != 0)
        written = false;
    document.fontCache.reset();
    fontLibrary.reset();
    if (inPlace)
        return written ? 0 : kOutputFileFailed;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return kOutputFileFailed;
    }
    return 0;
}
