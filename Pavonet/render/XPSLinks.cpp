#include "render/XPSRenderInternal.h"

#include "document/XPSDocument.h"
#include "draw/XDrawingContext.h"
#include "geometry/XRect.h"
#include "outline/XNamedDestination.h"
#include "outline/XURIDestination.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderContext.h"

namespace {

std::unique_ptr<XDestination> MakeLinkDestination(const XPSLinkTarget *targets, const std::string &resolved,
                                                  int32_t &pageNumber) {
    if (IsAbsoluteURI(resolved.c_str()))
        return std::make_unique<XURIDestination>(resolved, 0);
    const size_t hash = resolved.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : resolved.substr(hash + 1);
    for (const XPSLinkTarget *target = targets; target; target = target->next.get()) {
        if (target->name == fragment)
            return std::make_unique<XNamedDestination>(target->name, target->pageIndex, 0,
                                                       XPoint(target->x0, target->y0),
                                                       XPoint(target->x1, target->y1));
    }
    bool digitsOnly = false;
    const int page = ParseDigitsOnly(fragment.c_str(), digitsOnly);
    if (!digitsOnly)
        return nullptr;
    pageNumber = page;
    return std::make_unique<XNamedDestination>(fragment, page, 0, XPoint(0, 0), XPoint(0, 0));
}

} // namespace

void AddXPSPageLink(XPSPage &page, const XPSLinkTarget *targets, const XRect &bounds, std::string_view base,
                    std::string_view reference, int32_t &pageNumber) {
    if (page.linksRecorded)
        return;
    // An absolute URI names no part: it stays as written.
    const std::string referenceText(reference);
    const std::string resolved =
        IsAbsoluteURI(referenceText.c_str()) ? referenceText : ResolveXPSReference(base, reference);
    auto link = std::make_unique<XPSPageLink>();
    link->x0 = bounds.x1;
    link->y0 = bounds.y1;
    link->x1 = bounds.x2;
    link->y1 = bounds.y2;
    link->destination = MakeLinkDestination(targets, resolved, pageNumber);
    link->pageIndex = page.index;
    link->next = std::move(page.links);
    page.links = std::move(link);
}

void AddXPSPageLinkFromElement(XPSDocument &document, const XRect &bounds, std::string_view base,
                               std::string_view reference) {
    if (!document.currentPage)
        return;
    int32_t pageNumber = -1;
    AddXPSPageLink(*document.currentPage, document.linkTargets.get(), bounds, base, reference, pageNumber);
    if (pageNumber < 0 || pageNumber >= document.pageCount)
        return;
    if (document.linkedPages.empty())
        document.linkedPages.assign(size_t(document.pageCount), 0);
    document.linkedPages[size_t(pageNumber)] = 1;
}

void AddNamedElementDestination(XPSRenderContext &context, std::string_view name, const XRect &bounds) {
    if (!context.linkTargets)
        return;
    for (XPSLinkTarget *target = *context.linkTargets; target && target->pageIndex == context.pageIndex;
         target = target->next.get()) {
        if (target->name != name)
            continue;
        context.levels.AddNamedDestination(name.data(), name.size(), context.pageIndex,
                                           XPoint(bounds.x1, bounds.y1));
        target->x0 = bounds.x1;
        target->y0 = bounds.y1;
        target->x1 = bounds.x2;
        target->y1 = bounds.y2;
        target->placed = 1;
        return;
    }
}
