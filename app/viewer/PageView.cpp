/*
 * Shows a PDF and lays out, moves through and zooms its pages. Show drops the helpers of the
 * previous document, then takes the sizes already read, starts a PageSizeReader for the rest, and
 * hands the opened copy to a PageRenderer and a PageContents. OnSizesRead fills in sizes run by
 * run and calls Relayout, which fits the scale, lays out the pages, sets the scroll ranges and
 * scrolls back to the remembered place. RememberPlace stores that place as fractions of the
 * current page and of the content width, and ScrollToPlace restores it. ScrollTo raises
 * m_Relayouting so that scrolls made by code do not move the current page or the place.
 */
#include "viewer/PageView.h"

#include "viewer/OpenedPDF.h"
#include "viewer/PageContents.h"
#include "viewer/PageRenderer.h"
#include "viewer/PageSizeReader.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Page images kept, in kilobytes.
constexpr int kCacheKilobytes = 160 * 1024;
// Each zoom multiplies or divides the scale by this: 1 becomes 1.25, then 1.5625.
constexpr double kZoomStep = 1.25;
// The reading line lies this far down the view: the current page is the one it crosses.
constexpr double kReadingLine = 1.0 / 3.0;

} // namespace

// The cache's cost limit is 160 × 1024, which is 160 MB when costs are counted in kilobytes as its
// constant says.
PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent) {
    m_Cache.setMaxCost(kCacheKilobytes);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    // The pages stand on grey: the colour of the role the viewport fills with (Base, of a scroll area).
    palette.setColor(viewport()->backgroundRole(), QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(palette);
    // Strong focus lets clicks and Tab give the view the keys that keyPressEvent handles.
    setFocusPolicy(Qt::StrongFocus);
    // The pointer's shape follows what lies under it.
    viewport()->setMouseTracking(true);
}

PageView::~PageView() = default;

// Only the first kPageSizesReadAtOnce sizes are read here; Show leaves the rest to a
// PageSizeReader.
std::unique_ptr<OpenedPDF> PageView::OpenDocument(const QString &pdfPath) {
    return OpenedPDF::Open(pdfPath, kPageSizesReadAtOnce);
}

// An empty path clears the view and counts as success; a PDF that cannot be opened returns false
// and leaves the view as it was.
bool PageView::setDocument(const QString &pdfPath) {
    if (pdfPath.isEmpty()) {
        Show(nullptr);
        return true;
    }
    return setDocument(OpenDocument(pdfPath));
}

bool PageView::setDocument(std::unique_ptr<OpenedPDF> pdf) {
    if (!pdf)
        return false;
    Show(std::move(pdf));
    return true;
}

// The reader, renderer and contents go first; by their headers, nothing they were still doing
// comes back after they are destroyed.
void PageView::Show(std::unique_ptr<OpenedPDF> pdf) {
    m_SizeReader.reset();
    m_Renderer.reset();
    m_Contents.reset();
    m_Cache.clear();
    m_Failed.clear();
    m_Requested.clear();
    m_PageSizes.clear();
    m_SizesRead = 0;
    m_PagesPainted = 0;
    m_Highlights.clear();
    m_Selection.reset();
    m_Place.reset();
    m_LinkPress.reset();
    m_AwaitedClick.reset();
    m_Drag.reset();
    m_SelectAllPage = -1;
    m_VisiblePages.clear();
    m_VisiblePagesRead.clear();
    // Recorded so textSelectionChanged is emitted only when a selection was actually dropped.
    const bool hadText = std::exchange(m_TextSelection, std::nullopt).has_value();
    // Keys made from this count differ from those of the previous document, so its late images are
    // not taken for this one's; being a quint8, it wraps after 256 documents.
    ++m_Generation;
    m_Path = pdf ? pdf->path : QString();
    m_Title = pdf ? pdf->title : QString();
    if (pdf) {
        // The pages whose sizes are not read yet stand at the size of the last one read.
        m_PageSizes = std::move(pdf->firstSizes);
        m_SizesRead = int(m_PageSizes.size());
        // With 128 sizes read of 300 pages, pages 128 to 299 take the size of page 127.
        m_PageSizes.resize(size_t(pdf->pageCount), m_PageSizes.back());
        if (m_SizesRead < pdf->pageCount) {
            m_SizeReader = std::make_unique<PageSizeReader>(m_Path, m_SizesRead);
            connect(m_SizeReader.get(), &PageSizeReader::sizesRead, this, &PageView::OnSizesRead);
        }
        // The copy opened goes to the renderer, which has its first page to render at once.
        m_Renderer = std::make_unique<PageRenderer>(std::move(pdf->document));
        connect(m_Renderer.get(), &PageRenderer::pageRendered, this, &PageView::OnPageRendered);
        connect(m_Renderer.get(), &PageRenderer::pageRefused, this, &PageView::OnPageRefused);
        m_Contents = std::make_unique<PageContents>(m_Path);
        connect(m_Contents.get(), &PageContents::pageRead, this, &PageView::OnPageRead);
    }
    // The view opens on the first page; the place is remembered only after the new layout exists,
    // since it is measured against it.
    m_CurrentPage = 0;
    Relayout();
    RememberPlace();
    emit currentPageChanged(m_CurrentPage);
    if (hadText)
        emit textSelectionChanged();
}

// A document is shown exactly when Show was given one, which sets a non-empty path.
bool PageView::hasDocument() const {
    return !m_Path.isEmpty();
}

int PageView::pageCount() const {
    return int(m_PageSizes.size());
}

// A run is taken only if it starts where the sizes read end and fits the page count, so a run that
// is stale or out of order changes nothing.
void PageView::OnSizesRead(int firstPage, const std::vector<QSizeF> &sizes) {
    if (firstPage != m_SizesRead || size_t(firstPage) + sizes.size() > m_PageSizes.size())
        return;
    // None come when the PDF could not be read again: the pages left keep the size they stand at.
    if (sizes.empty()) {
        // Every page now counts as read, at the size it already stands at.
        m_SizesRead = pageCount();
        viewport()->update();
        emit pageSizesChanged();
        return;
    }
    bool changed = false;
    auto set = [&](size_t page, QSizeF size) {
        if (m_PageSizes[page] != size) {
            m_PageSizes[page] = size;
            changed = true;
        }
    };
    for (size_t i = 0; i < sizes.size(); ++i)
        set(size_t(firstPage) + i, sizes[i]);
    // With 128 sizes read, a run of 50 from page 128 sets pages 128 to 177, m_SizesRead becomes
    // 178, and pages 178 on take page 177's size.
    m_SizesRead = firstPage + int(sizes.size());
    // The pages still to come stand at the size of the last page read.
    for (size_t page = size_t(m_SizesRead); page < m_PageSizes.size(); ++page)
        set(page, sizes.back());
    // Laid out again about the current page; when every page came at the size it stood at, nothing moves,
    // and the pages in view that waited for their sizes are drawn.
    if (changed)
        Relayout();
    else if (std::any_of(m_VisiblePages.begin(), m_VisiblePages.end(),
                         [firstPage](int page) { return page >= firstPage; }))
        viewport()->update();
    emit pageSizesChanged();
}

// The guard stops the scroll-bar changes and ScrollToPlace below from starting another layout
// inside this one.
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
        // With 800 pixels left and a widest row of 612 points, the fitted scale is 800 / 612 ≈
        // 1.31.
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
    // Without page breaks the rows touch; in the modes that are not continuous the layout depends
    // on the current page, so that page is passed in.
    m_Layout = LayoutPages(m_PageSizes, m_DisplayMode, m_DisplaysAsBook, m_Scale, viewWidth, m_CurrentPage,
                           m_PageBreaks ? kPageGap : 0);
    // The range is the content size less the view, rounded up and never negative, so content
    // smaller than the view does not scroll.
    horizontalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(m_Layout.contentSize.width())) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(
        0, std::max(0, int(std::ceil(m_Layout.contentSize.height())) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    // Scrolls back to the place remembered before the change, so the same point of the current
    // page stays on the reading line.
    ScrollToPlace();
    m_Relayouting = false;
    viewport()->update();
}

// With the page's top at 1000, its height 800, the scroll at 1100 and a view 600 high, the line
// lies at 1300 and down is 300 / 800 = 0.375.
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
    // Content no wider than the view keeps across at the middle, 0.5.
    if (width > viewport()->width())
        place.across = (horizontalScrollBar()->value() + viewport()->width() / 2.0) / width;
    m_Place = place;
}

// The inverse of RememberPlace: the same fraction of the page is brought back onto the reading
// line, whatever the page's new size.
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

// The previous flag is restored, not cleared, so a scroll made within Relayout does not end its
// guard early.
void PageView::ScrollTo(int x, int y) {
    const bool relayouting = std::exchange(m_Relayouting, true);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    m_Relayouting = relayouting;
}

// Layout rectangles are in content coordinates; subtracting the scroll values gives viewport
// coordinates.
QRect PageView::pageRect(int page) const {
    if (page < 0 || size_t(page) >= m_Layout.pageRects.size() || m_Layout.pageRects[size_t(page)].isEmpty())
        return QRect();
    return m_Layout.pageRects[size_t(page)]
        .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .toAlignedRect();
}

// Pages are clamped into range, and the page rectangle is read straight after the layout, which
// must have a rectangle for every page.
void PageView::goToPage(int page) {
    if (m_PageSizes.empty())
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    const bool changed = page != m_CurrentPage;
    m_CurrentPage = page;
    if (!IsContinuous(m_DisplayMode))
        Relayout();
    const QRectF rect = m_Layout.pageRects[size_t(page)];
    // The page's top comes just below the margin, with the horizontal scroll kept.
    ScrollTo(horizontalScrollBar()->value(), int(rect.top() - kPageMargin));
    RememberPlace();
    viewport()->update();
    // The page is asked for now, not at the next paint.
    if (isVisible())
        RequestVisiblePages();
    if (changed)
        emit currentPageChanged(m_CurrentPage);
}

// The place's left and top are fractions of the page: with top 0.5 on a page from 2000 to 3000,
// the view scrolls to 2500.
void PageView::goToPlace(const PagePlace &place) {
    goToPage(place.page);
    if (m_PageSizes.empty() || (!place.left && !place.top))
        return;
    const QRectF rect = m_Layout.pageRects[size_t(m_CurrentPage)];
    if (rect.isEmpty())
        return;
    const int x = place.left ? int(std::lround(rect.left() + *place.left * rect.width()))
                             : horizontalScrollBar()->value();
    const int y =
        place.top ? int(std::lround(rect.top() + *place.top * rect.height())) : verticalScrollBar()->value();
    ScrollTo(x, y);
    RememberPlace();
    viewport()->update();
    if (isVisible())
        RequestVisiblePages();
}

// Moving by rows means in two-up modes the next page is the first of the next row; on the last row
// nothing happens.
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

// The change must not touch m_Place: Relayout restores the place remembered before it.
template <typename Change> void PageView::KeepingCurrentPage(Change change) {
    change();
    Relayout();
}

// Modes outside the known range are ignored, with no layout done.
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

// An explicit scale turns off fitting to the width, and scaleChanged is emitted even when the
// clamped scale is unchanged.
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

// Points are scaled by the page's shown size over its size in points: a 612-point page shown 918
// pixels wide gives sx = 1.5, so a rect 100 points in starts 150 pixels right of the page's left.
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

// An area with no page in range is only stored and repainted, with no scrolling.
void PageView::setCurrentSelection(std::optional<PageArea> area) {
    m_Selection = area;
    if (area && area->page >= 0 && area->page < pageCount()) {
        // In continuous modes the page is already laid out and is scrolled to only when it is not.
        if (!IsContinuous(m_DisplayMode) || pageRect(area->page).isEmpty())
            goToPage(area->page);
        const QRectF rect = ViewRect(*area);
        // A match out of view comes onto the reading line, so its page is the one shown.
        if (!rect.isEmpty() && !viewport()->rect().contains(rect.toAlignedRect()))
            ScrollTo(horizontalScrollBar()->value() + int(rect.center().x()) - viewport()->width() / 2,
                     verticalScrollBar()->value() +
                         int(std::lround(rect.center().y() - viewport()->height() * kReadingLine)));
        // Set directly, since ScrollTo does not let the current page follow the scroll.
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

// Every scroll repaints; only scrolls made by the user move the current page and the place.
void PageView::scrollContentsBy(int, int) {
    if (!m_Relayouting) {
        UpdateCurrentPageFromScroll();
        RememberPlace();
    }
    viewport()->update();
}

// Works only in continuous modes, where one layout holds every page.
void PageView::UpdateCurrentPageFromScroll() {
    if (!IsContinuous(m_DisplayMode) || m_PageSizes.empty())
        return;
    // The page under the upper third of the view.
    const double y = verticalScrollBar()->value() + viewport()->height() / 3.0;
    // The current page is the last whose top, less the gap above it, lies at or above the line;
    // with no such page it stays as it was.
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
        // In modes that are not continuous, Space at the bottom of the shown page goes to the next
        // one, and Shift+Space at the top goes to the previous one.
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
        // In continuous modes Page Down and Page Up are left to the scroll area's own handling.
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

// Without Ctrl, or with nothing shown, the wheel scrolls as usual.
void PageView::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier) || !hasDocument()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    // A notch of the wheel is one zoom step; smaller turns add up.
    m_WheelZoom += event->angleDelta().y();
    // Division truncates toward zero, so the remainder keeps its sign: three turns of 40 make one
    // step, and -250 makes -2 steps leaving -10.
    const int steps = m_WheelZoom / 120;
    if (steps == 0)
        return;
    m_WheelZoom -= steps * 120;
    // A negative step count zooms out, since the zoom step is raised to a negative power.
    ZoomAbout(event->position(), m_Scale * std::pow(kZoomStep, steps));
}

// The point on the page under the pointer is kept: with the page's new top left at (20, 3000), a
// page point of (100, 200) and a scale of 2, the target is (220, 3400), which the scroll puts
// under the pointer.
void PageView::ZoomAbout(QPointF point, double scale) {
    const int page = PageAt(point);
    const QPointF onPage = PagePoint(page, point);
    const QPointF content(point.x() + horizontalScrollBar()->value(),
                          point.y() + verticalScrollBar()->value());
    const QSizeF before = m_Layout.contentSize;
    setScaleFactor(scale);
    // Off any page, the content position is scaled by the change in content size; the division is
    // by at least 1, so empty content does not divide by zero.
    QPointF target(content.x() * m_Layout.contentSize.width() / std::max(1.0, before.width()),
                   content.y() * m_Layout.contentSize.height() / std::max(1.0, before.height()));
    if (page >= 0 && !m_Layout.pageRects[size_t(page)].isEmpty())
        target = m_Layout.pageRects[size_t(page)].topLeft() + onPage * m_Scale;
    horizontalScrollBar()->setValue(int(std::lround(target.x() - point.x())));
    verticalScrollBar()->setValue(int(std::lround(target.y() - point.y())));
}
