#include "render/XPSRenderInternal.h"

#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "draw/XDrawingContext.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "image/XImage.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderContext.h"
#include "render/XPSRenderProfile.h"
#include "render/XPSResourceScope.h"
#include "xml/XXMLElement.h"

#include <functional>
#include <utility>

namespace {

void DrawPage(XPSRenderContext &context, const XXMLElement &fixedPage, const XRect &pageRect,
              std::string_view baseUri) {
    if (context.profile.pageClip) {
        XPath clip;
        clip.AddRect(pageRect);
        context.levels.ClipPath(clip, nullptr, true, context.pageMatrix);
    }

    std::unique_ptr<XPSResourceScope> pageResources;
    for (const XXMLElement *child = fixedPage.firstChild; child; child = child->nextSibling) {
        if (context.IsCancelled())
            break;
        if (!pageResources && child->name == "FixedPage.Resources" && child->firstChild)
            pageResources = ParseResourceDictionary(context.loadedDictionaries, baseUri, *child->firstChild);
        RenderXPSElement(context, pageResources.get(), *child, pageRect, baseUri, context.pageMatrix);
    }
    if (context.profile.pageClip)
        context.levels.PopClip();
}

// While the page is drawn, the images its device leaves out are reported as the document's.
class ImageLossReport {
public:
    ImageLossReport(XDrawingContext &device, XPSDocument *document)
        : m_Device(device), m_Previous(std::move(device.m_OnImageLeftOut)) {
        device.m_OnImageLeftOut = [document](const XImage &image) {
            ReportXPSImageLeftOut(document, image.m_Name, XPSImageLoss::kNoMemory);
        };
    }
    ~ImageLossReport() { m_Device.m_OnImageLeftOut = std::move(m_Previous); }
    ImageLossReport(const ImageLossReport &) = delete;
    ImageLossReport &operator=(const ImageLossReport &) = delete;

private:
    XDrawingContext &m_Device;
    std::function<void(const XImage &)> m_Previous;
};

void Render(XPSRenderContext &context, XPSPage &page, XDrawingContext *device, const XMatrix &baseMatrix) {
    const XXMLElement *fixedPage = GetXPSFixedPage(page);
    if (!device || !fixedPage || !IsXPSMatrixInvertible(baseMatrix))
        return;
    const ImageLossReport imageLoss(*device, context.document);
    SetXPSRenderDevice(context, device);
    context.pageMatrix = baseMatrix;
    const XRect pageRect{0, 0, double(page.width), double(page.height)};
    const std::string_view baseUri = XPSPartFolder(page.name);
    try {
        DrawPage(context, *fixedPage, pageRect, baseUri);
    } catch (...) {
        context.levels.UnwindTo(0);
        throw;
    }
}

// Frees the context's page data however the render ends.
class ContextRelease {
public:
    explicit ContextRelease(XPSRenderContext &context) : m_Context(context) {}
    ~ContextRelease() { FreeXPSRenderContext(m_Context); }
    ContextRelease(const ContextRelease &) = delete;
    ContextRelease &operator=(const ContextRelease &) = delete;

private:
    XPSRenderContext &m_Context;
};

XMatrix BaseMatrix(const XPSDocument &document) {
    const double scale = document.resolution / 96.0;
    return XMatrix::Scale(scale, scale);
}

} // namespace

void RenderXPSPage(XPSPage &page, XDrawingContext *device, std::unique_ptr<XFontRegistryEntry> &fontCache,
                   std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                   XPSLinkTarget *&linkCursor) {
    RenderXPSPageWithProfile(page, device, fontCache, fontLibrary, document, linkCursor, BaseMatrix(document),
                             XPSRenderProfile::Vector());
}

void RenderXPSPageWithProfile(XPSPage &page, XDrawingContext *device,
                              std::unique_ptr<XFontRegistryEntry> &fontCache,
                              std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                              XPSLinkTarget *&linkCursor, const XMatrix &baseMatrix,
                              const XPSRenderProfile &profile) {
    XPSRenderContext context;
    InitXPSRenderContext(context, &document.package, &fontCache, &fontLibrary, document.fontLocks.get(),
                         &document, &linkCursor);
    SetXPSRenderProfile(context, profile);
    const ContextRelease release(context);
    Render(context, page, device, baseMatrix);
}

void RenderXPSPageWithMatrix(XPSDocument &document, XPSPage &page, XDrawingContext *device, XMatrix &ctm,
                             XProgressInfo *progressInfo) {
    ctm = XMatrix(BaseMatrix(document), ctm);
    document.progressInfo = progressInfo;
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    XPSLinkTarget *linkCursor = document.linkTargets.get();
    XPSRenderContext context;
    InitXPSRenderContext(context, &document.package, &document.fontCache, &fontLibrary,
                         document.fontLocks.get(), &document, &linkCursor);
    const ContextRelease release(context);
    Render(context, page, device, ctm);
    page.linksRecorded = 1;
}
