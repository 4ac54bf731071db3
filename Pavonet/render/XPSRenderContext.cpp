#include "render/XPSRenderContext.h"
#include "render/XPSRenderInternal.h"

#include "document/XPSDocument.h"
#include "document/XProgressInfo.h"

void InitXPSRenderContext(XPSRenderContext &context, XPSPackage *package,
                          std::unique_ptr<XFontRegistryEntry> *fontCache,
                          std::shared_ptr<XFreeTypeLibrary> *fontLibrary, XFontLocks *locks,
                          XPSDocument *document, XPSLinkTarget **linkTargets) {
    context = XPSRenderContext();
    context.opacityStack[0] = 1.0;
    context.package = package;
    context.loadedDictionaries.package = package;
    context.fontCache = fontCache;
    context.fontLibrary = fontLibrary;
    context.locks = locks;
    context.document = document;
    context.linkTargets = linkTargets;
    if (!document)
        return;
    if (document->progressInfo)
        context.cancelFlag = &document->progressInfo->cancelRequested;
    if (document->currentPage) {
        context.pageIndex = document->currentPage->index;
        if (linkTargets) {
            while (*linkTargets && (*linkTargets)->pageIndex < context.pageIndex)
                *linkTargets = (*linkTargets)->next.get();
        }
    }
}

void SetXPSRenderDevice(XPSRenderContext &context, XDrawingContext *device) {
    context.levels.SetDevice(device);
}

void SetXPSRenderProfile(XPSRenderContext &context, const XPSRenderProfile &profile) {
    context.profile = profile;
    context.levels.SetMaskEndsWithPopClip(profile.masksEndWithPopClip);
}

void FreeXPSRenderContext(XPSRenderContext &context) {
    FreeLoadedDictionaries(context.loadedDictionaries);
}
