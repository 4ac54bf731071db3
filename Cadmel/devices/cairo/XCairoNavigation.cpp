#include "cairo/XCairoDrawingContext.h"

#include "geometry/XPoint.h"
#include "outline/XGotoDestination.h"
#include "outline/XNamedDestination.h"
#include "outline/XOutlineNode.h"
#include "outline/XURIDestination.h"
#include "pdf/XCairoPDFSurface.h"
#include "pdf/XPDFOutlineItem.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The PDF page index of document page `page` when the PDF starts at document page `firstPage`; -1 (no
// page) when it does not fit.
int32_t PDFPageIndex(int64_t page, int32_t firstPage) {
    const int64_t index = page - firstPage;
    return index < 0 || index > INT32_MAX ? -1 : static_cast<int32_t>(index);
}

// Where an outline entry leads in the PDF, whose first page has page index `firstPage`; nothing for an
// entry whose destination cannot be expressed.
std::optional<XPDFDestination> OutlineDestination(const XCairoPDFSurface &surface, const XDestination &target,
                                                  int32_t firstPage) {
    if (target.kind == XDestination::kGoto) {
        const auto &page = static_cast<const XGotoDestination &>(target);
        return XCairoPDFSurface::CreateExplicitDestination(PDFPageIndex(page.page, firstPage), page.topLeft.x,
                                                           page.topLeft.y);
    }
    if (target.kind == XDestination::kNamed) {
        const auto &named = static_cast<const XNamedDestination &>(target);
        if (named.name.empty())
            return std::nullopt;
        if (const XPDFDestination *found = surface.FindNamedDestination(named.name))
            return *found;
        return XCairoPDFSurface::CreateExplicitDestination(PDFPageIndex(named.page, firstPage),
                                                           named.topLeft.x, named.topLeft.y);
    }
    return std::nullopt;
}

} // namespace

void *XCairoDrawingContext::AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                                                const XPoint &point) {
    if (!m_Navigation || !name)
        return nullptr;
    const XPDFDestination *destination = m_Navigation->AddNamedDestination(
        std::string_view(name, length), PDFPageIndex(pageIndex, m_FirstPageIndex), point.x, point.y);
    return const_cast<XPDFDestination *>(destination);
}

void XCairoDrawingContext::AddPageLink(const XDestination *destination, double x0, double y0, double x1,
                                       double y1) {
    if (!m_Navigation || !destination)
        return;
    if (destination->kind == XDestination::kURI) {
        const auto &uri = static_cast<const XURIDestination &>(*destination);
        m_Navigation->AddLink(XPDFLinkKind::kURI, uri.uri, x0, y0, x1 - x0, y1 - y0);
    } else if (destination->kind == XDestination::kNamed) {
        const auto &named = static_cast<const XNamedDestination &>(*destination);
        if (!named.name.empty())
            m_Navigation->AddLink(XPDFLinkKind::kNamed, named.name, x0, y0, x1 - x0, y1 - y0);
    }
}

void XCairoDrawingContext::WriteOutline(const XOutlineNode *outline) {
    if (!m_Navigation)
        return;
    std::unique_ptr<XPDFOutlineItem> root = XCairoPDFSurface::CreateOutlineRoot();
    if (outline)
        root->firstChild = CreateOutlineItems(outline);
    m_Navigation->SetOutline(std::move(root));
}

std::unique_ptr<XPDFOutlineItem> XCairoDrawingContext::CreateOutlineItems(const XOutlineNode *node) {
    std::unique_ptr<XPDFOutlineItem> first;
    if (!m_Navigation)
        return first;
    // Depth first, children before following siblings, without recursion: each pending entry names the
    // node and the place its item goes. An entry that makes no item ends its level there.
    std::vector<std::pair<const XOutlineNode *, std::unique_ptr<XPDFOutlineItem> *>> pending;
    if (node)
        pending.emplace_back(node, &first);
    while (!pending.empty()) {
        const auto [current, slot] = pending.back();
        pending.pop_back();
        if (!current->destination)
            continue;
        std::optional<XPDFDestination> destination =
            OutlineDestination(*m_Navigation, *current->destination, m_FirstPageIndex);
        if (!destination) {
            std::printf("destination is not created");
            continue;
        }
        *slot = XCairoPDFSurface::CreateOutlineItem(current->title, std::move(destination));
        if (current->nextSibling)
            pending.emplace_back(current->nextSibling.get(), &(*slot)->nextSibling);
        if (current->firstChild)
            pending.emplace_back(current->firstChild.get(), &(*slot)->firstChild);
    }
    return first;
}
