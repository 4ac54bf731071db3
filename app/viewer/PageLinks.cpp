/*
 * Builds one page's link list once, from Poppler's links. It keeps go-to links resolved to a page
 * of the document and browse links with a valid URL. At then tests a point against the links in
 * order.
 */
#include "viewer/PageLinks.h"

#include "viewer/DestinationPlace.h"

#include <poppler-qt6.h>

#include <memory>

PageLinks::PageLinks(const Poppler::Page &page, Poppler::Document &document) {
    const int pages = document.numPages();
    for (const std::unique_ptr<Poppler::Link> &link : page.links()) {
        // Normalized so that an area given with negative width or height still contains its
        // points.
        const QRectF area = link->linkArea().normalized();
        if (link->linkType() == Poppler::Link::Goto) {
            const Poppler::LinkDestination destination =
                static_cast<Poppler::LinkGoto &>(*link).destination();
            PagePlace place = PlaceOfDestination(destination);
            // A destination given only by name has no page of its own, so the name is looked up
            // among the document's named destinations.
            if (place.page < 0 && !destination.destinationName().isEmpty())
                if (std::unique_ptr<Poppler::LinkDestination> named =
                        document.linkDestination(destination.destinationName()))
                    place = PlaceOfDestination(*named);
            // Links to a page outside the document are dropped.
            if (place.page >= 0 && place.page < pages)
                m_Links.push_back({area, place, {}});
        } else if (link->linkType() == Poppler::Link::Browse) {
            const QUrl url(static_cast<Poppler::LinkBrowse &>(*link).url());
            if (url.isValid())
                m_Links.push_back({area, PagePlace{}, url});
        }
    }
}

const PageLinks::Link *PageLinks::At(QPointF point) const {
    // Overlapping areas resolve to the link listed first.
    for (const Link &link : m_Links)
        if (link.area.contains(point))
            return &link;
    return nullptr;
}
