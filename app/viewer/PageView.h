// The page view: shows the pages of a PDF in one of four display modes at a scale or fitted to the view's
// width, rendering only the visible pages in the background and keeping a bounded cache of page images.
// A change of size, scale or mode keeps the page shown and the point of it on the reading line. Dragging
// the pointer over a page selects its text, which can be copied as plain text. The words and links of the
// pages are read in the background too, so the pointer never waits for them, and so are the sizes of all
// but the first pages: until a page's size has come in, it stands at the size of the last page read and
// shows blank.
// Its parts: PageView.cpp (document, layout, navigation, zoom, keys), PageViewImages.cpp (the page images
// asked for, taken back and painted), PageViewPointer.cpp (what lies under the pointer: its shape, clicks
// on links, drags), PageViewTextSelection.cpp (the selected text).
#pragma once

#include "viewer/PageLayout.h"
#include "viewer/PageLinks.h"
#include "viewer/PagePlace.h"
#include "viewer/PageWords.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct OpenedPDF;
class PageContents;
class PageRenderer;
class PageSizeReader;

class PageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    // Shows the PDF; false (nothing changes) when it cannot be opened. An empty path clears the view.
    bool setDocument(const QString &pdfPath);
    // Opens a PDF for the view; may run on any thread, so the main thread only shows what was read.
    static std::unique_ptr<OpenedPDF> OpenDocument(const QString &pdfPath);
    // Shows a PDF opened with OpenDocument; false (nothing changes) for null.
    bool setDocument(std::unique_ptr<OpenedPDF> pdf);
    bool hasDocument() const;
    // The shown PDF's title: the file's own until another is set; printing carries it.
    QString documentTitle() const { return m_Title; }
    void setDocumentTitle(const QString &title) { m_Title = title; }
    int pageCount() const;
    // The size of each page in points: those of the first `pageSizesRead()` pages as read, the others the
    // size of the last page read until theirs come in.
    const std::vector<QSizeF> &pageSizes() const { return m_PageSizes; }
    int pageSizesRead() const { return m_SizesRead; }
    // The sizes of this many pages are read at once when a document is set; the others come in later.
    static constexpr int kPageSizesReadAtOnce = 128;
    // 0-based.
    int currentPage() const { return m_CurrentPage; }
    void goToPage(int page);
    // Goes to the page and brings the place's point, where it has one, to the top left of the view.
    void goToPlace(const PagePlace &place);
    void goToNextPage();
    void goToPreviousPage();

    int displayMode() const { return m_DisplayMode; }
    // Keeps the current page in view.
    void setDisplayMode(int mode);
    bool displaysAsBook() const { return m_DisplaysAsBook; }
    void setDisplaysAsBook(bool book);
    // Gaps between the rows of pages.
    bool displaysPageBreaks() const { return m_PageBreaks; }
    void setDisplaysPageBreaks(bool breaks);

    // Pixels per point.
    double scaleFactor() const { return m_Scale; }
    void setScaleFactor(double scale);
    bool autoScales() const { return m_AutoScales; }
    void setAutoScales(bool on);
    void zoomIn();
    void zoomOut();
    bool canZoomIn() const;
    bool canZoomOut() const;

    // Areas of pages in points (origin at the top left), drawn marked: the highlights, and the current
    // selection above them, which is scrolled into view when set.
    struct PageArea {
        int page = -1;
        QRectF rect;
    };
    void setHighlightedSelections(std::vector<PageArea> areas);
    // The area's page becomes the current page.
    void setCurrentSelection(std::optional<PageArea> area);
    const std::optional<PageArea> &currentSelection() const { return m_Selection; }
    const std::vector<PageArea> &highlightedSelections() const { return m_Highlights; }

    // The text selected with the pointer, or all of a page's: a run of the words of one page.
    bool hasSelectedText() const { return m_TextSelection.has_value(); }
    QString selectedText() const;
    // The areas of the selected words.
    std::vector<PageArea> selectedTextAreas() const;
    // Selects the text of the current page; nothing when it has none.
    void selectAll();
    void clearTextSelection();
    // Puts the selected text on the clipboard as plain text.
    void copy() const;

    // The page's rectangle in the viewport; empty when it is not laid out.
    QRect pageRect(int page) const;
    // Images cached and pages painted from the cache since the document was set.
    int cachedImageCount() const { return m_Cache.count(); }
    int pagesPainted() const { return m_PagesPainted; }
    // Whether the renderer refused the page at the current scale; the page then shows that it cannot be
    // shown, and is asked for again only at another scale or in another document.
    bool pageFailed(int page) const;

    // The limits of the scale, for every road to it: field, menus, toolbar, keys and wheel.
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 20;

signals:
    void currentPageChanged(int page);
    // More page sizes have come in; the pages are laid out again, the current page kept in place.
    void pageSizesChanged();
    // After a page image was painted.
    void pageDrawn(int page);
    // After the renderer refused a page.
    void pageRenderFailed(int page);
    void scaleChanged(double scale);
    void textSelectionChanged();
    // A click on a link to a place of the document: whoever shows the view goes there (goToPlace), keeping
    // the page left for going back.
    void pageLinkClicked(const PagePlace &place);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Space and Shift+Space scroll by a screen; Left and Right scroll sideways before they change page.
    void keyPressEvent(QKeyEvent *event) override;
    // Ctrl with the wheel zooms about the pointer.
    void wheelEvent(QWheelEvent *event) override;
    // A click on a link hands on its place (pageLinkClicked) or opens its address; on a page whose links
    // have not come in yet, once they do.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A drag from a press selects the words from the press to the pointer; without a button the pointer
    // shows a hand over a link and an I-beam over text, once the page's links and words have come in.
    void mouseMoveEvent(QMouseEvent *event) override;
    // Forgets the pointer when it leaves.
    bool viewportEvent(QEvent *event) override;

private:
    // The link under a point of the viewport, among the links of its page that have come in.
    std::optional<PageLinks::Link> LinkAt(QPointF point) const;
    // Whether the page's links have not come in yet.
    bool LinksAwaited(int page) const;
    void FollowLink(const PageLinks::Link &link);

    // Shows the PDF, or nothing for null.
    void Show(std::unique_ptr<OpenedPDF> pdf);
    void Relayout();
    // Makes a change of layout, then lays out again with the current page and the place in it in view.
    template <typename Change> void KeepingCurrentPage(Change change);
    // The place shown: where the reading line (a third down the view) crosses the current page, and the
    // middle of the view across, as fractions of the page's height and the content's width.
    void RememberPlace();
    void ScrollToPlace();
    // Scrolls without the current page following.
    void ScrollTo(int x, int y);
    void UpdateCurrentPageFromScroll();
    void RequestVisiblePages();
    // The key of the page's image at the current scale; its tiles' keys add their number in the lowest
    // 16 bits.
    quint64 CacheKey(int page) const;
    // What to draw of a page in view: its whole image, or at a large scale the tiles of it in view.
    struct Piece {
        quint64 key = 0;
        QRect area; // in the pixels of the page's image; null for the whole page
        QPointF at; // the top left in the viewport
    };
    std::vector<Piece> VisiblePieces(int page) const;
    double PixelsPerPoint() const;
    // An area of a page in viewport pixels.
    QRectF ViewRect(const PageArea &area) const;
    void OnPageRendered(quint64 key, int page, const QImage &image);
    void OnPageRefused(quint64 key, int page);
    void OnSizesRead(int firstPage, const std::vector<QSizeF> &sizes);
    // The page under a point of the viewport; -1 when none, or when its size has not come in.
    int PageAt(QPointF point) const;
    // A point of the viewport in points of the page.
    QPointF PagePoint(int page, QPointF point) const;
    // Whether the point of the viewport lies on a word, among the words of its page that have come in.
    bool TextAt(QPointF point) const;
    // Shapes the pointer after what lies under it; a page whose links and words have not come in is read.
    void UpdateCursor(QPointF point);
    // Has the links and words of the page read (when it is a page), then those of the pages in view; the
    // page of a click waiting for its links goes first.
    void ReadAround(int page);
    // The links or words of a page came in: the pointer over it, a drag on it and Select All go on.
    void OnPageRead(int page);
    void SelectText(int page, std::shared_ptr<const PageWords> words, int first, int last);
    // Selects the words of the drag from its press to the pointer, once they have come in; a drag whose
    // button is up then ends.
    void SelectDragged();
    // Selects the text of the page, once its words have come in.
    void SelectPage(int page);
    // The selected text also becomes the primary selection, where the platform has one.
    void OfferPrimarySelection() const;
    // Sets the scale keeping the point of the viewport over the same point of the document.
    void ZoomAbout(QPointF point, double scale);

    QString m_Path;
    std::unique_ptr<PageRenderer> m_Renderer;
    std::unique_ptr<PageContents> m_Contents;
    std::unique_ptr<PageSizeReader> m_SizeReader;
    std::vector<QSizeF> m_PageSizes;
    int m_SizesRead = 0;
    PageLayout m_Layout;
    QCache<quint64, QImage> m_Cache;
    // The cache keys of the page renders that failed.
    QSet<quint64> m_Failed;
    // The pieces last asked of the renderer whose images have not come back yet.
    QSet<quint64> m_Requested;
    // Tells the keys of one document from those of the one before, whose images may still come in.
    quint8 m_Generation = 0;
    int m_CurrentPage = 0;
    int m_DisplayMode = kSinglePageContinuous;
    bool m_DisplaysAsBook = false;
    QString m_Title;
    bool m_PageBreaks = true;
    std::vector<PageArea> m_Highlights;
    std::optional<PageArea> m_Selection;
    double m_Scale = 1;
    bool m_AutoScales = true;
    bool m_Relayouting = false;
    int m_PagesPainted = 0;
    // The pages painted last, and those whose links and words were last asked for with them.
    std::vector<int> m_VisiblePages;
    std::vector<int> m_VisiblePagesRead;
    // Where the pointer is over the viewport without a button; none once it has left.
    std::optional<QPointF> m_Pointer;
    std::optional<QPointF> m_LinkPress;
    // A click on a page whose links had not come in, answered once they do; until then a new press, or
    // another document, drops it.
    struct AwaitedClick {
        int page = -1;
        QPointF at; // in fractions of the page's width and height
    };
    std::optional<AwaitedClick> m_AwaitedClick;
    // A press of the left button on a page and the drag from it, which selects text once the pointer has
    // moved off; kept past the release until the page's words have come in.
    struct Drag {
        QPointF press; // in the viewport
        int page = -1;
        QPointF from, to; // in points of the page
        bool selecting = false;
        bool released = false;
    };
    std::optional<Drag> m_Drag;
    // The page whose text Select All waits for; -1 when none.
    int m_SelectAllPage = -1;
    struct TextSelection {
        int page = -1;
        std::shared_ptr<const PageWords> words;
        int first = 0; // where the drag began
        int last = 0;
    };
    std::optional<TextSelection> m_TextSelection;
    // Wheel turns with Ctrl not yet taken as zoom steps, in eighths of a degree.
    int m_WheelZoom = 0;
    struct Place {
        double down = 0;
        double across = 0.5;
    };
    std::optional<Place> m_Place;
};
