#include "render/XPSRenderInternal.h"

#include "document/XPSDocument.h"
#include "draw/XDrawingContext.h"
#include "geometry/XRect.h"
#include "outline/XNamedDestination.h"
#include "outline/XURIDestination.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSRenderContext.h"

namespace {

// The name of the destination a page-number fragment leads to: the number in decimal without leading
// zeros, as the page's destination is named; empty for the empty fragment.
std::string PageNumberName(const std::string &digits) {
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return digits.empty() ? std::string() : std::string("0");
    return digits.substr(first);
}

std::unique_ptr<XDestination> MakeLinkDestination(const XPSLinkTargetIndex &targetsByName,
                                                  const std::string &resolved, int32_t &pageNumber) {
    if (IsAbsoluteURI(resolved.c_str()))
        return std::make_unique<XURIDestination>(resolved, 0);
    const size_t hash = resolved.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : resolved.substr(hash + 1);
    if (const auto found = targetsByName.find(fragment); found != targetsByName.end()) {
        const XPSLinkTarget *target = found->second;
        return std::make_unique<XNamedDestination>(target->name, target->pageIndex, 0,
                                                   XPoint(target->x0, target->y0),
                                                   XPoint(target->x1, target->y1));
    }
    bool digitsOnly = false;
    const int page = ParseDigitsOnly(fragment.c_str(), digitsOnly);
    if (!digitsOnly)
        return nullptr;
    pageNumber = page;
    return std::make_unique<XNamedDestination>(PageNumberName(fragment), page, 0, XPoint(0, 0), XPoint(0, 0));
}

} // namespace

void AddXPSPageLink(XPSPage &page, const XPSLinkTargetIndex &targetsByName, const XRect &bounds,
                    std::string_view base, std::string_view reference, int32_t &pageNumber) {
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
    link->destination = MakeLinkDestination(targetsByName, resolved, pageNumber);
    link->pageIndex = page.index;
    link->next = std::move(page.links);
    page.links = std::move(link);
}

void AddXPSPageLinkFromElement(XPSDocument &document, const XRect &bounds, std::string_view base,
                               std::string_view reference) {
    if (!document.currentPage)
        return;
    int32_t pageNumber = -1;
    AddXPSPageLink(*document.currentPage, document.linkTargetsByName, bounds, base, reference, pageNumber);
    if (pageNumber < 0 || pageNumber >= document.pageCount)
        return;
    if (document.linkedPages.empty())
        document.linkedPages.assign(size_t(document.pageCount), 0);
    document.linkedPages[size_t(pageNumber)] = 1;
}

void AddNamedElementDestination(XPSRenderContext &context, std::string_view name, const XRect &bounds) {
    if (!context.linkTargets)
        return;
    if (!context.pageTargetsIndexed) {
        // The page's targets follow the cursor; the first of each name is the one a search would find.
        for (XPSLinkTarget *target = *context.linkTargets; target && target->pageIndex == context.pageIndex;
             target = target->next.get())
            context.pageTargets.try_emplace(target->name, target);
        context.pageTargetsIndexed = true;
    }
    const auto found = context.pageTargets.find(name);
    if (found == context.pageTargets.end())
        return;
    XPSLinkTarget *target = found->second;
    context.levels.AddNamedDestination(name.data(), name.size(), context.pageIndex,
                                       XPoint(bounds.x1, bounds.y1));
    target->x0 = bounds.x1;
    target->y0 = bounds.y1;
    target->x1 = bounds.x2;
    target->y1 = bounds.y2;
    target->placed = 1;
}
