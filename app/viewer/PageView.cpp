#include "viewer/PageView.h"

#include "viewer/PageRenderer.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How far the pointer may move between press and release of a click on a link, in pixels.
constexpr double kClickSlop = 4;
// Page images kept, in kilobytes.
constexpr int kCacheKilobytes = 160 * 1024;
constexpr double kZoomStep = 1.25;

quint16 g_Generation = 0;

} // namespace

PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent) {
    m_Cache.setMaxCost(kCacheKilobytes);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
}

PageView::~PageView() = default;

bool PageView::setDocument(const QString &pdfPath) {
    std::unique_ptr<Poppler::Document> document;
    if (!pdfPath.isEmpty()) {
        document = Poppler::Document::load(pdfPath);
        if (!document || document->isLocked() || document->numPages() < 1)
            return false;
    }
    m_Renderer.reset();
    m_Cache.clear();
    m_PageSizes.clear();
    m_PagesPainted = 0;
    m_Highlights.clear();
    m_Selection.reset();
    ++g_Generation;
    m_Document = std::move(document);
    if (m_Document) {
        for (int i = 0; i < m_Document->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page = m_Document->page(i);
            m_PageSizes.push_back(page ? page->pageSizeF() : QSizeF(612, 792));
        }
        m_Renderer = std::make_unique<PageRenderer>(pdfPath);
        connect(m_Renderer.get(), &PageRenderer::pageRendered, this, &PageView::OnPageRendered);
    }
    m_CurrentPage = 0;
    Relayout();
    emit currentPageChanged(m_CurrentPage);
    return true;
}

bool PageView::hasDocument() const {
    return m_Document != nullptr;
}

int PageView::pageCount() const {
    return int(m_PageSizes.size());
}

double PageView::PixelsPerPoint() const {
    return m_Scale * devicePixelRatioF();
}

quint64 PageView::CacheKey(int page) const {
    const quint64 scale = quint64(std::lround(PixelsPerPoint() * 100)) & 0xFFFF;
    return quint64(g_Generation) << 48 | quint64(quint32(page)) << 16 | scale;
}

void PageView::Relayout() {
    if (m_Relayouting)
        return;
    m_Relayouting = true;
    const double viewWidth = viewport()->width();
    if (m_AutoScales && !m_PageSizes.empty()) {
        const auto rows = PageRows(pageCount(), m_DisplayMode, m_DisplaysAsBook);
        const double widest = WidestRow(m_PageSizes, rows);
        const double available = viewWidth - 2 * kPageMargin - verticalScrollBar()->sizeHint().width();
        const double fitted = widest > 0 ? std::clamp(available / widest, kMinScale, kMaxScale) : 1.0;
        if (fitted != m_Scale) {
            m_Scale = fitted;
            emit scaleChanged(m_Scale);
        }
    }
    m_Layout = LayoutPages(m_PageSizes, m_DisplayMode, m_DisplaysAsBook, m_Scale, viewWidth, m_CurrentPage,
                           m_PageBreaks ? kPageGap : 0);
    horizontalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(m_Layout.contentSize.width())) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(m_Layout.contentSize.height())) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    m_Relayouting = false;
    viewport()->update();
}

QRect PageView::pageRect(int page) const {
    if (page < 0 || size_t(page) >= m_Layout.pageRects.size() || m_Layout.pageRects[size_t(page)].isEmpty())
        return QRect();
    return m_Layout.pageRects[size_t(page)]
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .toAlignedRect();
}

void PageView::goToPage(int page) {
    if (m_PageSizes.empty())
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    const bool changed = page != m_CurrentPage;
    m_CurrentPage = page;
    if (!IsContinuous(m_DisplayMode))
        Relayout();
    const QRectF rect = m_Layout.pageRects[size_t(page)];
    m_Relayouting = true; // the scroll below must not move the current page
    verticalScrollBar()->setValue(int(rect.top() - kPageMargin));
    m_Relayouting = false;
    viewport()->update();
    if (changed)
        emit currentPageChanged(m_CurrentPage);
}

void PageView::goToNextPage() {
    const auto rows = PageRows(pageCount(), m_DisplayMode, m_DisplaysAsBook);
    const size_t row = size_t(RowOfPage(rows, m_CurrentPage));
    if (row + 1 < rows.size())
        goToPage(rows[row + 1].front());
}

void PageView::goToPreviousPage() {
    const auto rows = PageRows(pageCount(), m_DisplayMode, m_DisplaysAsBook);
    const int row = RowOfPage(rows, m_CurrentPage);
    if (row > 0)
        goToPage(rows[size_t(row - 1)].front());
}

template <typename Change> void PageView::KeepingCurrentPage(Change change) {
    const int page = m_CurrentPage;
    change();
    Relayout();
    goToPage(page);
}

void PageView::setDisplayMode(int mode) {
    if (mode < kSinglePage || mode > kTwoUpContinuous)
        return;
    KeepingCurrentPage([this, mode] { m_DisplayMode = mode; });
}

void PageView::setDisplaysAsBook(bool book) {
    KeepingCurrentPage([this, book] { m_DisplaysAsBook = book; });
}

void PageView::setDisplaysPageBreaks(bool breaks) {
    KeepingCurrentPage([this, breaks] { m_PageBreaks = breaks; });
}

void PageView::setScaleFactor(double scale) {
    KeepingCurrentPage([this, scale] {
        m_AutoScales = false;
        m_Scale = std::clamp(scale, kMinScale, kMaxScale);
        emit scaleChanged(m_Scale);
    });
}

void PageView::setAutoScales(bool on) {
    KeepingCurrentPage([this, on] { m_AutoScales = on; });
}

void PageView::zoomIn() {
    setScaleFactor(m_Scale * kZoomStep);
}

void PageView::zoomOut() {
    setScaleFactor(m_Scale / kZoomStep);
}

bool PageView::canZoomIn() const {
    return hasDocument() && m_Scale < kMaxScale;
}

bool PageView::canZoomOut() const {
    return hasDocument() && m_Scale > kMinScale;
}

QRectF PageView::ViewRect(const PageArea &area) const {
    const QRect page = pageRect(area.page);
    if (page.isEmpty())
        return QRectF();
    const QSizeF size = m_PageSizes[size_t(area.page)];
    const double sx = page.width() / size.width(), sy = page.height() / size.height();
    return QRectF(page.left() + area.rect.left() * sx, page.top() + area.rect.top() * sy,
                  area.rect.width() * sx, area.rect.height() * sy);
}

void PageView::setHighlightedSelections(std::vector<PageArea> areas) {
    m_Highlights = std::move(areas);
    viewport()->update();
}

void PageView::setCurrentSelection(std::optional<PageArea> area) {
    m_Selection = area;
    if (area && area->page >= 0 && area->page < pageCount()) {
        if (!IsContinuous(m_DisplayMode) || pageRect(area->page).isEmpty())
            goToPage(area->page);
        const QRectF rect = ViewRect(*area);
        if (!rect.isEmpty() && !viewport()->rect().contains(rect.toAlignedRect())) {
            verticalScrollBar()->setValue(verticalScrollBar()->value() + int(rect.center().y()) -
                                          viewport()->height() / 2);
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(rect.center().x()) -
                                            viewport()->width() / 2);
        }
    }
    viewport()->update();
}

void PageView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void PageView::scrollContentsBy(int, int) {
    if (!m_Relayouting)
        UpdateCurrentPageFromScroll();
    viewport()->update();
}

void PageView::UpdateCurrentPageFromScroll() {
    if (!IsContinuous(m_DisplayMode) || m_PageSizes.empty())
        return;
    // The page under the upper third of the view.
    const double y = verticalScrollBar()->value() + viewport()->height() / 3.0;
    int page = m_CurrentPage;
    for (size_t i = 0; i < m_Layout.pageRects.size(); ++i) {
        const QRectF &rect = m_Layout.pageRects[i];
        if (rect.top() - kPageGap <= y)
            page = int(i);
        else
            break;
    }
    if (page != m_CurrentPage) {
        m_CurrentPage = page;
        emit currentPageChanged(m_CurrentPage);
    }
}

void PageView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        if (!IsContinuous(m_DisplayMode) || event->key() == Qt::Key_Right) {
            goToNextPage();
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        if (!IsContinuous(m_DisplayMode) || event->key() == Qt::Key_Left) {
            goToPreviousPage();
            return;
        }
        break;
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        goToPage(pageCount() - 1);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

std::optional<PageView::PageLink> PageView::LinkAt(QPointF point) const {
    if (!m_Document)
        return std::nullopt;
    for (int index = 0; index < pageCount(); ++index) {
        const QRectF rect = pageRect(index);
        if (rect.isEmpty() || !rect.contains(point))
            continue;
        const std::unique_ptr<Poppler::Page> page = m_Document->page(index);
        if (!page)
            return std::nullopt;
        // Link areas are fractions of the page's width and height.
        const QPointF normalised((point.x() - rect.left()) / rect.width(),
                                 (point.y() - rect.top()) / rect.height());
        for (const std::unique_ptr<Poppler::Link> &link : page->links()) {
            if (!link->linkArea().normalized().contains(normalised))
                continue;
            if (link->linkType() == Poppler::Link::Goto) {
                const Poppler::LinkDestination destination =
                    static_cast<Poppler::LinkGoto &>(*link).destination();
                int target = destination.pageNumber();
                if (target < 1 && !destination.destinationName().isEmpty())
                    if (std::unique_ptr<Poppler::LinkDestination> named =
                            m_Document->linkDestination(destination.destinationName()))
                        target = named->pageNumber();
                if (target >= 1 && target <= pageCount())
                    return PageLink{target - 1, {}};
            } else if (link->linkType() == Poppler::Link::Browse) {
                const QUrl url(static_cast<Poppler::LinkBrowse &>(*link).url());
                if (url.isValid())
                    return PageLink{-1, url};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void PageView::mousePressEvent(QMouseEvent *event) {
    m_LinkPress.reset();
    if (event->button() == Qt::LeftButton && LinkAt(event->position())) {
        m_LinkPress = event->position();
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PageView::mouseReleaseEvent(QMouseEvent *event) {
    const std::optional<QPointF> press = std::exchange(m_LinkPress, std::nullopt);
    if (event->button() != Qt::LeftButton || !press ||
        (event->position() - *press).manhattanLength() > kClickSlop) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const std::optional<PageLink> link = LinkAt(event->position());
    if (!link)
        return;
    if (link->page >= 0)
        goToPage(link->page);
    else
        QDesktopServices::openUrl(link->url);
}

void PageView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const QRect visible = viewport()->rect();
    std::vector<int> painted;
    bool missing = false;
    for (int page = 0; page < pageCount(); ++page) {
        const QRect rect = pageRect(page);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        painter.fillRect(rect.translated(2, 2), QColor(0, 0, 0, 60));
        painter.fillRect(rect, Qt::white);
        if (const QImage *image = m_Cache.object(CacheKey(page))) {
            painter.drawImage(rect, *image);
            painted.push_back(page);
        } else {
            missing = true;
        }
    }
    for (const PageArea &area : m_Highlights)
        painter.fillRect(ViewRect(area), QColor(255, 230, 0, 90));
    if (m_Selection)
        painter.fillRect(ViewRect(*m_Selection), QColor(255, 200, 0, 150));
    painter.end();
    if (missing)
        RequestVisiblePages();
    for (int page : painted) {
        ++m_PagesPainted;
        emit pageDrawn(page);
    }
}

void PageView::RequestVisiblePages() {
    std::vector<PageRenderRequest> requests;
    const QRect visible = viewport()->rect();
    for (int page = 0; page < pageCount(); ++page) {
        const QRect rect = pageRect(page);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        const quint64 key = CacheKey(page);
        if (m_Cache.contains(key))
            continue;
        requests.push_back({page, PixelsPerPoint(), key});
    }
    if (m_Renderer && !requests.empty())
        m_Renderer->Request(requests);
}

void PageView::OnPageRendered(quint64 key, int page, const QImage &image) {
    if (image.isNull() || key != CacheKey(page))
        return;
    m_Cache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    viewport()->update(pageRect(page));
}
