/*
 * Turns pointer events on a PageView into link clicks, text selection drags and cursor shapes. A
 * point is mapped from viewport pixels to a page, then to points for words or to fractions of the
 * page for links. A page's links and words arrive later through m_Contents. So a press, click,
 * drag or select-all that needs them is kept in m_LinkPress, m_AwaitedClick, m_Drag or
 * m_SelectAllPage, reading is asked for with ReadAround, and OnPageRead finishes the action when
 * the page comes in.
 */
#include "viewer/PageView.h"

#include "controls/DesktopAddress.h"
#include "viewer/PageContents.h"

#include <QMouseEvent>

#include <utility>

namespace {

// How far the pointer may move between press and release of a click on a link, in pixels.
constexpr double kClickSlop = 4;

} // namespace

// Returns the first page, in page order, whose rectangle holds the point, or -1 when none does.
int PageView::PageAt(QPointF point) const {
    // A page whose size has not come in yet holds nothing to point at.
    for (int page = 0; page < m_SizesRead; ++page) {
        const QRect rect = pageRect(page);
        if (!rect.isEmpty() && rect.contains(point.toPoint()))
            return page;
    }
    return -1;
}

// Scales a viewport point into the page's own points. On a 600-pixel-wide rectangle of a
// 300-point-wide page, 100 pixels right of its left edge is x = 50. An empty rectangle gives (0,
// 0).
QPointF PageView::PagePoint(int page, QPointF point) const {
    const QRect rect = pageRect(page);
    if (rect.isEmpty())
        return QPointF();
    const QSizeF size = m_PageSizes[size_t(page)];
    return QPointF((point.x() - rect.left()) * size.width() / rect.width(),
                   (point.y() - rect.top()) * size.height() / rect.height());
}

// Returns nothing both off the pages and while the page's links have not been read yet.
std::optional<PageLinks::Link> PageView::LinkAt(QPointF point) const {
    const int page = PageAt(point);
    const std::shared_ptr<const PageLinks> links = page >= 0 ? m_Contents->Links(page) : nullptr;
    if (!links)
        return std::nullopt;
    // Link areas are fractions of the page's width and height.
    const QRect rect = pageRect(page);
    // For example, 150 pixels into a 600-pixel-wide rectangle is x = 0.25.
    const PageLinks::Link *link =
        links->At({(point.x() - rect.left()) / rect.width(), (point.y() - rect.top()) / rect.height()});
    return link ? std::optional<PageLinks::Link>(*link) : std::nullopt;
}

// False for -1, so a press off the pages waits for nothing.
bool PageView::LinksAwaited(int page) const {
    return page >= 0 && !m_Contents->Links(page);
}

// A link to a place in the document goes out as pageLinkClicked; any other link opens its address.
void PageView::FollowLink(const PageLinks::Link &link) {
    if (link.place.page >= 0)
        emit pageLinkClicked(link.place);
    else
        FollowLinkAddress(this, link.url);
}

bool PageView::TextAt(QPointF point) const {
    const int page = PageAt(point);
    const std::shared_ptr<const PageWords> words = page >= 0 ? m_Contents->Words(page) : nullptr;
    return words && words->WordAt(PagePoint(page, point)) >= 0;
}

// Asks for pages in order of need: the page of a click waiting on its links, then the given page,
// then the pages in view.
void PageView::ReadAround(int page) {
    std::vector<int> pages;
    if (m_AwaitedClick)
        pages.push_back(m_AwaitedClick->page);
    if (page >= 0)
        pages.push_back(page);
    pages.insert(pages.end(), m_VisiblePages.begin(), m_VisiblePages.end());
    m_Contents->Read(pages);
}

void PageView::UpdateCursor(QPointF point) {
    const int page = PageAt(point);
    // A page under the pointer that is not read yet is asked for first; OnPageRead updates the
    // shape again once it is read.
    if (page >= 0 && !m_Contents->IsRead(page))
        ReadAround(page);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (LinkAt(point))
        shape = Qt::PointingHandCursor;
    else if (TextAt(point))
        shape = Qt::IBeamCursor;
    // The cursor is set only when its shape changes.
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void PageView::OnPageRead(int page) {
    // A waiting click is followed only once the page's links are in, at the fractions stored on
    // release.
    if (m_AwaitedClick && m_AwaitedClick->page == page && !LinksAwaited(page)) {
        const QPointF at = std::exchange(m_AwaitedClick, std::nullopt)->at;
        const std::shared_ptr<const PageLinks> links = m_Contents->Links(page);
        if (const PageLinks::Link *link = links->At(at))
            FollowLink(*link);
    }
    // A drag still selecting, or one released before its words came in, has its selection updated
    // or finished now.
    if (m_Drag && m_Drag->selecting && m_Drag->page == page)
        SelectDragged();
    if (m_SelectAllPage == page)
        SelectPage(page);
    // The pointer resting on the page takes the shape of what lies under it now.
    if (m_Pointer && (!m_Drag || m_Drag->released) && PageAt(*m_Pointer) == page)
        UpdateCursor(*m_Pointer);
}

bool PageView::viewportEvent(QEvent *event) {
    // On leaving, the pointer is forgotten, so reading and cursor updates stop using its last
    // place.
    if (event->type() == QEvent::Leave)
        m_Pointer.reset();
    return QAbstractScrollArea::viewportEvent(event);
}

void PageView::mousePressEvent(QMouseEvent *event) {
    // Every press drops what an earlier press left waiting: a link press, an awaited click, a drag
    // and a pending select-all.
    m_LinkPress.reset();
    m_AwaitedClick.reset();
    m_Drag.reset();
    m_SelectAllPage = -1;
    if (event->button() != Qt::LeftButton || !hasDocument()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    const int page = PageAt(event->position());
    // A press on a page whose links have not come in may be on a link: the release tells.
    const bool linksAwaited = LinksAwaited(page);
    if (linksAwaited || LinkAt(event->position()))
        m_LinkPress = event->position();
    if (linksAwaited)
        ReadAround(page);
    // A drag starts only on a page; its from and to points are in that page's points and start out
    // equal.
    if (page >= 0) {
        const QPointF onPage = PagePoint(page, event->position());
        m_Drag = Drag{event->position(), page, onPage, onPage};
    }
}

void PageView::mouseMoveEvent(QMouseEvent *event) {
    // Without a left-button drag, only a move with no buttons down tracks the pointer and its
    // cursor.
    if (!m_Drag || m_Drag->released || !(event->buttons() & Qt::LeftButton)) {
        if (event->buttons() == Qt::NoButton) {
            m_Pointer = event->position();
            UpdateCursor(event->position());
        }
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Within 4 pixels of the press, counting x and y together, the gesture is still a click.
    if (!m_Drag->selecting && (event->position() - m_Drag->press).manhattanLength() <= kClickSlop)
        return;
    // A drag is no click on a link.
    m_Drag->selecting = true;
    m_LinkPress.reset();
    // The end stays measured in the pressed page's points even when the pointer leaves that page,
    // and WordNear then picks the nearest word.
    m_Drag->to = PagePoint(m_Drag->page, event->position());
    SelectDragged();
}

void PageView::mouseReleaseEvent(QMouseEvent *event) {
    // Both are taken out first, so no link press or drag outlives the release, whatever the
    // button.
    const std::optional<QPointF> press = std::exchange(m_LinkPress, std::nullopt);
    const std::optional<Drag> drag = std::exchange(m_Drag, std::nullopt);
    if (event->button() != Qt::LeftButton || !hasDocument()) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (drag && drag->selecting) {
        // The drag is put back marked released. SelectDragged clears it once the words are in;
        // otherwise OnPageRead finishes it later.
        m_Drag = drag;
        m_Drag->released = true;
        SelectDragged();
        return;
    }
    // A click clears the selection, and follows a link.
    clearTextSelection();
    if (!press || (event->position() - *press).manhattanLength() > kClickSlop)
        return;
    const int page = PageAt(event->position());
    // If the links are not in yet, the click is kept as fractions of the page and followed by
    // OnPageRead.
    if (LinksAwaited(page)) {
        const QRect rect = pageRect(page);
        m_AwaitedClick = AwaitedClick{page,
                                      {(event->position().x() - rect.left()) / rect.width(),
                                       (event->position().y() - rect.top()) / rect.height()}};
        ReadAround(page);
        return;
    }
    if (const std::optional<PageLinks::Link> link = LinkAt(event->position()))
        FollowLink(*link);
}
