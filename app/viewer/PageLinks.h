// The links of one PDF page, found by position: where each leads, a place of the document or an address.
#pragma once

#include "viewer/PagePlace.h"

#include <QPointF>
#include <QRectF>
#include <QUrl>

#include <vector>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

class PageLinks {
public:
    struct Link {
        QRectF area;     // in fractions of the page's width and height, origin at the top left
        PagePlace place; // the place of the document it goes to; page -1 for an address
        QUrl url;
    };

    PageLinks() = default;
    // The links of the page that go to a page of `document` (by number or by a name it lists), with the
    // point of it their destination sets, or to a valid address; others are left out.
    PageLinks(const Poppler::Page &page, Poppler::Document &document);

    // The first link whose area holds the point (in fractions of the page), else null.
    const Link *At(QPointF point) const;
    int count() const { return int(m_Links.size()); }

private:
    std::vector<Link> m_Links;
};
