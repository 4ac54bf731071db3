#include "convert/XPSConvertInternal.h"

#include "convert/XPSConversionSettings.h"
#include "document/XPSDocument.h"

void ApplyXPSPageRange(XPSDocument &document, int64_t &first, int64_t &last) {
    const int64_t pageCount = document.pageCount;
    XPStoPDFConversionSettings *settings = document.settings;
    first = 1;
    last = pageCount;
    if (!settings)
        return;
    if (settings->pageRangeType == kXPSSinglePage) {
        first = settings->startPage <= pageCount ? settings->startPage : 1;
        last = first;
    } else if (settings->pageRangeType == kXPSPageSpan) {
        first = settings->startPage <= pageCount ? settings->startPage : 1;
        last = settings->endPage <= pageCount ? settings->endPage : pageCount;
    }
    settings->startPage = first;
    settings->endPage = last;
}

void PostXPSPageProgress(const XPSDocument &document, int64_t pageIndex) {
    const XProgressInfo *progress = document.progressInfo;
    if (progress && progress->progressCallback)
        progress->progressCallback(progress->progressContext, pageIndex + 1);
}

bool IsXPSConversionCancelled(const XPSDocument &document) {
    return document.progressInfo && document.progressInfo->cancelRequested.load() != 0;
}

void NoteXPSOutputError(XPSDocument &document, int error) {
    if (document.settings && document.settings->outputError == 0)
        document.settings->outputError = error;
}
