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

// The pages of a document that a PDF holds (XCairoDrawingContext::SetDocumentPages).
struct DocumentPages {
    int32_t count;
    int32_t first;
    int32_t last;

    // True for a page of the document that the PDF does not hold.
    bool LeftOut(int64_t page) const { return page >= 0 && page < count && (page < first || page > last); }
};

// What becomes of an outline entry in the PDF.
enum class OutlineEntryFate {
    // An item with the destination.
    kWritten,
    // No item; the entry's children take its place.
    kLeftOut,
    // No item, and none for its children or the siblings after it.
    kEndsChain,
};

// What becomes of `node` in the PDF of `surface` holding `pages`, and where its item leads.
OutlineEntryFate OutlineEntry(const XCairoPDFSurface &surface, const DocumentPages &pages,
                              const XOutlineNode &node, std::optional<XPDFDestination> &destination) {
    if (!node.destination)
        return OutlineEntryFate::kEndsChain;
    const XDestination &target = *node.destination;
    if (target.kind == XDestination::kNamed) {
        const auto &named = static_cast<const XNamedDestination &>(target);
        if (named.name.empty()) {
            std::printf("destination is not created");
            return OutlineEntryFate::kEndsChain;
        }
        if (const XPDFDestination *found = surface.FindNamedDestination(named.name)) {
            destination = *found;
            return OutlineEntryFate::kWritten;
        }
    } else if (target.kind != XDestination::kGoto) {
        std::printf("destination is not created");
        return OutlineEntryFate::kEndsChain;
    }
    const auto &page = static_cast<const XGotoDestination &>(target);
    if (pages.LeftOut(page.page))
        return OutlineEntryFate::kLeftOut;
    destination = XCairoPDFSurface::CreateExplicitDestination(PDFPageIndex(page.page, pages.first),
                                                              page.topLeft.x, page.topLeft.y);
    return OutlineEntryFate::kWritten;
}

} // namespace

void XCairoDrawingContext::SetDocumentPages(int32_t documentPages, int32_t first, int32_t last) {
    m_DocumentPages = documentPages;
    m_FirstPageIndex = first;
    m_LastPageIndex = last;
}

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
        const DocumentPages pages{m_DocumentPages, m_FirstPageIndex, m_LastPageIndex};
        if (!named.name.empty() && !pages.LeftOut(named.page))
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
    if (!m_Navigation || !node)
        return first;
    // Depth first, children before following siblings, without recursion. Each level of the PDF's outline
    // is known by where its next item goes; each pending entry names its node and the level its item joins.
    std::vector<std::unique_ptr<XPDFOutlineItem> *> levels{&first};
    std::vector<std::pair<const XOutlineNode *, size_t>> pending{{node, 0}};
    const DocumentPages pages{m_DocumentPages, m_FirstPageIndex, m_LastPageIndex};
    while (!pending.empty()) {
        const auto [current, level] = pending.back();
        pending.pop_back();
        std::optional<XPDFDestination> destination;
        const OutlineEntryFate fate = OutlineEntry(*m_Navigation, pages, *current, destination);
        if (fate == OutlineEntryFate::kEndsChain)
            continue;
        if (current->nextSibling)
            pending.emplace_back(current->nextSibling.get(), level);
        if (fate == OutlineEntryFate::kLeftOut) {
            if (current->firstChild)
                pending.emplace_back(current->firstChild.get(), level);
            continue;
        }
        std::unique_ptr<XPDFOutlineItem> &slot = *levels[level];
        slot = XCairoPDFSurface::CreateOutlineItem(current->title, std::move(destination));
        levels[level] = &slot->nextSibling;
        if (current->firstChild) {
            levels.push_back(&slot->firstChild);
            pending.emplace_back(current->firstChild.get(), levels.size() - 1);
        }
    }
    return first;
}
