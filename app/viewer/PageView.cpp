#include "viewer/PageView.h"

#include "controls/DesktopAddress.h"
#include "platform/LocalizedString.h"
#include "viewer/PageRenderer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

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
// A page image larger than this many pixels is rendered in tiles, only those in view.
constexpr qint64 kWholePagePixels = 3000 * 3000;
constexpr int kTilePixels = 1024;
constexpr quint64 kTileBits = 0xFFFF;
// The reading line lies this far down the view: the current page is the one it crosses.
constexpr double kReadingLine = 1.0 / 3.0;

quint16 g_Generation = 0;

// The words of a page of the document; none when it cannot be read.
PageWords ReadWords(Poppler::Document *document, int page) {
    if (document && page >= 0 && page < document->numPages())
        if (const std::unique_ptr<Poppler::Page> pdfPage = document->page(page))
            return PageWords(*pdfPage);
    return PageWords();
}

} // namespace

PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent) {
    m_Cache.setMaxCost(kCacheKilobytes);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    // The pages stand on grey: the colour of the role the viewport fills with (Base, of a scroll area).
    palette.setColor(viewport()->backgroundRole(), QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    // The pointer's shape follows what lies under it.
    viewport()->setMouseTracking(true);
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
    m_Failed.clear();
    m_Requested.clear();
    m_PageSizes.clear();
    m_PagesPainted = 0;
    m_Highlights.clear();
    m_Selection.reset();
    m_Place.reset();
    m_Press.reset();
    m_Selecting = false;
    m_WordsPage = -1;
    m_Words = PageWords();
    m_PointedWordsPage = -1;
    m_PointedWords = PageWords();
    const bool hadText = std::exchange(m_TextSelection, std::nullopt).has_value();
    ++g_Generation;
    m_Document = std::move(document);
    m_Title = m_Document ? m_Document->info(QStringLiteral("Title")) : QString();
    if (m_Document) {
        for (int i = 0; i < m_Document->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page = m_Document->page(i);
            m_PageSizes.push_back(page ? page->pageSizeF() : QSizeF(612, 792));
        }
        m_Renderer = std::make_unique<PageRenderer>(pdfPath);
        connect(m_Renderer.get(), &PageRenderer::pageRendered, this, &PageView::OnPageRendered);
        connect(m_Renderer.get(), &PageRenderer::pageRefused, this, &PageView::OnPageRefused);
    }
    m_CurrentPage = 0;
    Relayout();
    RememberPlace();
    emit currentPageChanged(m_CurrentPage);
    if (hadText)
        emit textSelectionChanged();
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
    return quint64(g_Generation & 0xFF) << 56 | (quint64(quint32(page)) & 0xFFFFFF) << 32 | scale << 16;
}

std::vector<PageView::Piece> PageView::VisiblePieces(int page) const {
    const QRect rect = pageRect(page);
    const QRect shown = rect.intersected(viewport()->rect());
    if (shown.isEmpty())
        return {};
    const quint64 key = CacheKey(page);
    const double ratio = devicePixelRatioF();
    const qint64 width = std::lround(rect.width() * ratio), height = std::lround(rect.height() * ratio);
    if (width * height <= kWholePagePixels)
        return {{key, QRect(), QPointF(rect.topLeft())}};
    qint64 tile = kTilePixels;
    while (((width + tile - 1) / tile) * ((height + tile - 1) / tile) >= qint64(kTileBits))
        tile *= 2;
    const qint64 columns = (width + tile - 1) / tile;
    // The part in view, in pixels of the page's image.
    const QRect part = shown.translated(-rect.topLeft());
    const qint64 left = qint64(part.left() * ratio) / tile, top = qint64(part.top() * ratio) / tile;
    const qint64 right = std::min(columns - 1, qint64(std::ceil((part.right() + 1) * ratio) - 1) / tile);
    const qint64 bottom =
        std::min((height - 1) / tile, qint64(std::ceil((part.bottom() + 1) * ratio) - 1) / tile);
    std::vector<Piece> pieces;
    for (qint64 row = top; row <= bottom; ++row)
        for (qint64 column = left; column <= right; ++column) {
            const QRect area(int(column * tile), int(row * tile), int(std::min(tile, width - column * tile)),
                             int(std::min(tile, height - row * tile)));
            pieces.push_back({key | quint64(1 + row * columns + column), area,
                              QPointF(rect.left() + area.x() / ratio, rect.top() + area.y() / ratio)});
        }
    return pieces;
}

void PageView::Relayout() {
    if (m_Relayouting)
        return;
    m_Relayouting = true;
    const double viewWidth = viewport()->width();
    if (m_AutoScales && !m_PageSizes.empty()) {
        const auto rows = PageRows(pageCount(), m_DisplayMode, m_DisplaysAsBook);
        const double widest = WidestRow(m_PageSizes, rows);
        // Room is kept for the vertical scroll bar, so its coming and going leaves the scale alone.
        const double bar =
            verticalScrollBar()->isVisibleTo(this) ? 0 : verticalScrollBar()->sizeHint().width();
        const double available = viewWidth - 2 * kPageMargin - bar;
        double fitted = widest > 0 ? available / widest : 1.0;
        // Two pages at a time show whole: their height fits too.
        if (IsTwoUp(m_DisplayMode)) {
            double tallest = 0;
            for (const QSizeF &size : m_PageSizes)
                tallest = std::max(tallest, size.height());
            if (tallest > 0)
                fitted = std::min(fitted, (viewport()->height() - 2 * kPageMargin) / tallest);
        }
        fitted = std::clamp(fitted, kMinScale, kMaxScale);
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
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(m_Layout.contentSize.height())) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    ScrollToPlace();
    m_Relayouting = false;
    viewport()->update();
}

void PageView::RememberPlace() {
    const QRectF rect = size_t(m_CurrentPage) < m_Layout.pageRects.size()
                            ? m_Layout.pageRects[size_t(m_CurrentPage)]
                            : QRectF();
    if (rect.isEmpty()) {
        m_Place.reset();
        return;
    }
    const double line = verticalScrollBar()->value() + viewport()->height() * kReadingLine;
    const double width = m_Layout.contentSize.width();
    Place place;
    place.down = (line - rect.top()) / rect.height();
    if (width > viewport()->width())
        place.across = (horizontalScrollBar()->value() + viewport()->width() / 2.0) / width;
    m_Place = place;
}

void PageView::ScrollToPlace() {
    const QRectF rect = size_t(m_CurrentPage) < m_Layout.pageRects.size()
                            ? m_Layout.pageRects[size_t(m_CurrentPage)]
                            : QRectF();
    if (!m_Place || rect.isEmpty())
        return;
    const double y = rect.top() + m_Place->down * rect.height() - viewport()->height() * kReadingLine;
    const double x = m_Place->across * m_Layout.contentSize.width() - viewport()->width() / 2.0;
    ScrollTo(int(std::lround(x)), int(std::lround(y)));
}

void PageView::ScrollTo(int x, int y) {
    const bool relayouting = std::exchange(m_Relayouting, true);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    m_Relayouting = relayouting;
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
    ScrollTo(horizontalScrollBar()->value(), int(rect.top() - kPageMargin));
    RememberPlace();
    viewport()->update();
    // The page is asked for now, not at the next paint.
    if (isVisible())
        RequestVisiblePages();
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
    change();
    Relayout();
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
        // A match out of view comes onto the reading line, so its page is the one shown.
        if (!rect.isEmpty() && !viewport()->rect().contains(rect.toAlignedRect()))
            ScrollTo(horizontalScrollBar()->value() + int(rect.center().x()) - viewport()->width() / 2,
                     verticalScrollBar()->value() +
                         int(std::lround(rect.center().y() - viewport()->height() * kReadingLine)));
        if (area->page != m_CurrentPage) {
            m_CurrentPage = area->page;
            emit currentPageChanged(m_CurrentPage);
        }
        RememberPlace();
    }
    viewport()->update();
}

void PageView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void PageView::scrollContentsBy(int, int) {
    if (!m_Relayouting) {
        UpdateCurrentPageFromScroll();
        RememberPlace();
    }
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
    QScrollBar *across = horizontalScrollBar();
    QScrollBar *down = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Space: {
        // A screen on, or the next page once the end of a page shown alone is in view.
        const bool back = event->modifiers() & Qt::ShiftModifier;
        if (!IsContinuous(m_DisplayMode) && down->value() == (back ? down->minimum() : down->maximum()))
            back ? goToPreviousPage() : goToNextPage();
        else
            down->triggerAction(back ? QAbstractSlider::SliderPageStepSub
                                     : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    case Qt::Key_Right:
        if (across->value() < across->maximum())
            across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else
            goToNextPage();
        return;
    case Qt::Key_Left:
        if (across->value() > across->minimum())
            across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else
            goToPreviousPage();
        return;
    case Qt::Key_PageDown:
        if (!IsContinuous(m_DisplayMode)) {
            goToNextPage();
            return;
        }
        break;
    case Qt::Key_PageUp:
        if (!IsContinuous(m_DisplayMode)) {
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

void PageView::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier) || !hasDocument()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // A notch of the wheel is one zoom step; smaller turns add up.
    m_WheelZoom += event->angleDelta().y();
    const int steps = m_WheelZoom / 120;
    if (steps == 0)
        return;
    m_WheelZoom -= steps * 120;
    ZoomAbout(event->position(), m_Scale * std::pow(kZoomStep, steps));
}

void PageView::ZoomAbout(QPointF point, double scale) {
    const int page = PageAt(point);
    const QPointF onPage = PagePoint(page, point);
    const QPointF content(point.x() + horizontalScrollBar()->value(),
                          point.y() + verticalScrollBar()->value());
    const QSizeF before = m_Layout.contentSize;
    setScaleFactor(scale);
    QPointF target(content.x() * m_Layout.contentSize.width() / std::max(1.0, before.width()),
                   content.y() * m_Layout.contentSize.height() / std::max(1.0, before.height()));
    if (page >= 0 && !m_Layout.pageRects[size_t(page)].isEmpty())
        target = m_Layout.pageRects[size_t(page)].topLeft() + onPage * m_Scale;
    horizontalScrollBar()->setValue(int(std::lround(target.x() - point.x())));
    verticalScrollBar()->setValue(int(std::lround(target.y() - point.y())));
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
    m_Press.reset();
    m_Selecting = false;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    event->accept();
    if (LinkAt(event->position()))
        m_LinkPress = event->position();
    if (PageAt(event->position()) >= 0)
        m_Press = event->position();
}

void PageView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_Press || !(event->buttons() & Qt::LeftButton)) {
        if (event->buttons() == Qt::NoButton)
            UpdateCursor(event->position());
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (!m_Selecting && (event->position() - *m_Press).manhattanLength() <= kClickSlop)
        return;
    // A drag is no click on a link.
    m_Selecting = true;
    m_LinkPress.reset();
    const int page = PageAt(*m_Press);
    const PageWords &words = WordsOf(page);
    const int first = words.WordNear(PagePoint(page, *m_Press));
    const int last = words.WordNear(PagePoint(page, event->position()));
    if (first < 0)
        return;
    SelectText(page, first, last);
}

void PageView::mouseReleaseEvent(QMouseEvent *event) {
    const std::optional<QPointF> press = std::exchange(m_LinkPress, std::nullopt);
    const bool selected = std::exchange(m_Selecting, false);
    m_Press.reset();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (selected) {
        OfferPrimarySelection();
        return;
    }
    // A click clears the selection, and follows a link.
    clearTextSelection();
    if (!press || (event->position() - *press).manhattanLength() > kClickSlop)
        return;
    const std::optional<PageLink> link = LinkAt(event->position());
    if (!link)
        return;
    if (link->page >= 0) {
        const int from = m_CurrentPage;
        goToPage(link->page);
        if (m_CurrentPage != from)
            emit pageLinkFollowed(from);
    } else
        FollowLinkAddress(this, link->url);
}

int PageView::PageAt(QPointF point) const {
    for (int page = 0; page < pageCount(); ++page) {
        const QRect rect = pageRect(page);
        if (!rect.isEmpty() && rect.contains(point.toPoint()))
            return page;
    }
    return -1;
}

QPointF PageView::PagePoint(int page, QPointF point) const {
    const QRect rect = pageRect(page);
    if (rect.isEmpty())
        return QPointF();
    const QSizeF size = m_PageSizes[size_t(page)];
    return QPointF((point.x() - rect.left()) * size.width() / rect.width(),
                   (point.y() - rect.top()) * size.height() / rect.height());
}

const PageWords &PageView::WordsOf(int page) {
    if (page != m_WordsPage) {
        m_Words = ReadWords(m_Document.get(), page);
        m_WordsPage = page;
    }
    return m_Words;
}

bool PageView::TextAt(QPointF point) {
    const int page = PageAt(point);
    if (page < 0)
        return false;
    // Kept apart from the words of the selection, which stay while the pointer moves over other pages.
    if (page != m_PointedWordsPage) {
        m_PointedWords = ReadWords(m_Document.get(), page);
        m_PointedWordsPage = page;
    }
    const QPointF at = PagePoint(page, point);
    const std::vector<PageWords::Word> &words = m_PointedWords.words();
    return std::any_of(words.begin(), words.end(),
                       [at](const PageWords::Word &word) { return word.rect.contains(at); });
}

void PageView::UpdateCursor(QPointF point) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (LinkAt(point))
        shape = Qt::PointingHandCursor;
    else if (TextAt(point))
        shape = Qt::IBeamCursor;
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void PageView::OfferPrimarySelection() const {
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void PageView::SelectText(int page, int first, int last) {
    const TextSelection selection{page, first, last};
    if (m_TextSelection && m_TextSelection->page == page && m_TextSelection->first == first &&
        m_TextSelection->last == last)
        return;
    m_TextSelection = selection;
    viewport()->update();
    emit textSelectionChanged();
}

void PageView::selectAll() {
    if (!m_Document)
        return;
    const PageWords &words = WordsOf(m_CurrentPage);
    if (words.count() > 0) {
        SelectText(m_CurrentPage, 0, words.count() - 1);
        OfferPrimarySelection();
    }
}

void PageView::clearTextSelection() {
    if (!m_TextSelection)
        return;
    m_TextSelection.reset();
    viewport()->update();
    emit textSelectionChanged();
}

QString PageView::selectedText() const {
    if (!m_TextSelection || m_TextSelection->page != m_WordsPage)
        return QString();
    return m_Words.Text(m_TextSelection->first, m_TextSelection->last);
}

std::vector<PageView::PageArea> PageView::selectedTextAreas() const {
    std::vector<PageArea> areas;
    if (!m_TextSelection || m_TextSelection->page != m_WordsPage)
        return areas;
    for (const QRectF &rect : m_Words.Rects(m_TextSelection->first, m_TextSelection->last))
        areas.push_back({m_TextSelection->page, rect});
    return areas;
}

void PageView::copy() const {
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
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
        if (m_Failed.contains(CacheKey(page))) {
            painter.setPen(QColor(0x60, 0x60, 0x60));
            painter.drawText(rect.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             LocalizedString("PageNotShown"));
            continue;
        }
        bool drawn = false;
        for (const Piece &piece : VisiblePieces(page)) {
            const QImage *image = m_Cache.object(piece.key);
            if (!image) {
                missing = true;
                continue;
            }
            // A whole page fills its rectangle; a tile lies at its own size.
            if (piece.area.isNull())
                painter.drawImage(QRectF(rect), *image);
            else
                painter.drawImage(QRectF(piece.at, QSizeF(image->size()) / image->devicePixelRatio()),
                                  *image);
            drawn = true;
        }
        if (drawn)
            painted.push_back(page);
    }
    for (const PageArea &area : m_Highlights)
        painter.fillRect(ViewRect(area), QColor(255, 230, 0, 90));
    if (m_Selection)
        painter.fillRect(ViewRect(*m_Selection), QColor(255, 200, 0, 150));
    QColor selected = palette().color(QPalette::Highlight);
    selected.setAlpha(100);
    for (const PageArea &area : selectedTextAreas())
        painter.fillRect(ViewRect(area), selected);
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
        if (m_Failed.contains(CacheKey(page)))
            continue;
        for (const Piece &piece : VisiblePieces(page))
            if (!m_Cache.contains(piece.key))
                requests.push_back({page, PixelsPerPoint(), piece.key, piece.area});
    }
    if (!m_Renderer || requests.empty())
        return;
    // Asked once until it comes back: an image on its way is not rendered again.
    QSet<quint64> wanted;
    for (const PageRenderRequest &request : requests)
        wanted.insert(request.key);
    if (wanted == m_Requested)
        return;
    m_Requested = std::move(wanted);
    // What is in view now is all that is wanted: a page rendering for an older scale or place stops.
    m_Renderer->Request(requests, true);
}

bool PageView::pageFailed(int page) const {
    return m_Failed.contains(CacheKey(page));
}

void PageView::OnPageRefused(quint64 key, int page) {
    m_Requested.remove(key);
    if ((key & ~kTileBits) != CacheKey(page))
        return;
    m_Failed.insert(CacheKey(page));
    viewport()->update(pageRect(page));
    emit pageRenderFailed(page);
}

void PageView::OnPageRendered(quint64 key, int page, const QImage &image) {
    m_Requested.remove(key);
    if (image.isNull() || (key & ~kTileBits) != CacheKey(page))
        return;
    QImage *kept = new QImage(image);
    kept->setDevicePixelRatio(devicePixelRatioF());
    m_Cache.insert(key, kept, std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    viewport()->update(pageRect(page));
}
