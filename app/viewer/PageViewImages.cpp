/*
 * Paints the pages of a PageView from a cache of rendered images and asks the renderer for
 * whatever is missing. Each image is found by a 64-bit key built from m_Generation, the page and
 * the pixels per point, with the low 16 bits naming a tile. A small page is one image with those
 * bits zero; a large one is split into tiles, and only the tiles in view are drawn and requested.
 * paintEvent draws what the cache holds and calls RequestVisiblePages when a piece is absent.
 * OnPageRendered and OnPageRefused take the results, drop any whose key no longer matches the
 * page's current key, and repaint the page.
 */
#include "viewer/PageView.h"

#include "platform/LocalizedString.h"
#include "viewer/PageRenderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A page image larger than this many pixels is rendered in tiles, only those in view.
constexpr qint64 kWholePagePixels = 3000 * 3000;
constexpr int kTilePixels = 1024;
constexpr quint64 kTileBits = 0xFFFF;

} // namespace

// Device pixels per point: m_Scale times the screen's pixel ratio, e.g. 1.5 × 2 = 3, so a
// 612-point-wide page is 1836 pixels wide.
double PageView::PixelsPerPoint() const {
    return m_Scale * devicePixelRatioF();
}

quint64 PageView::CacheKey(int page) const {
    // Bits 56–63 hold m_Generation, 32–55 the page, 16–31 the pixels per point in hundredths (3.0
    // gives 300), and 0–15 stay zero for VisiblePieces to add a tile number. A change of scale or
    // generation gives every page new keys, so older images and failures no longer match.
    const quint64 scale = quint64(std::lround(PixelsPerPoint() * 100)) & 0xFFFF;
    return quint64(m_Generation) << 56 | (quint64(quint32(page)) & 0xFFFFFF) << 32 | scale << 16;
}

// Returns the pieces of a page to draw: none when it is out of view, one whole-page image of up to
// 3000 × 3000 device pixels, or else only the tiles the viewport touches.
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
    // The tile size doubles until fewer than 65535 tiles cover the page, so 1 plus the last tile's
    // index fits the 16 tile bits. For example, 5000 × 4000 pixels with 1024-pixel tiles gives 5
    // columns and 4 rows, 20 tiles.
    qint64 tile = kTilePixels;
    while (((width + tile - 1) / tile) * ((height + tile - 1) / tile) >= qint64(kTileBits))
        tile *= 2;
    const qint64 columns = (width + tile - 1) / tile;
    // The part in view, in pixels of the page's image.
    const QRect part = shown.translated(-rect.topLeft());
    const qint64 left = qint64(part.left() * ratio) / tile, top = qint64(part.top() * ratio) / tile;
    // ceil((right + 1) × ratio) − 1 is the last device pixel in view: at ratio 1.5, a part ending
    // at logical pixel 99 ends at pixel 149, which lies in tile 0.
    const qint64 right = std::min(columns - 1, qint64(std::ceil((part.right() + 1) * ratio) - 1) / tile);
    const qint64 bottom =
        std::min((height - 1) / tile, qint64(std::ceil((part.bottom() + 1) * ratio) - 1) / tile);
    std::vector<Piece> pieces;
    for (qint64 row = top; row <= bottom; ++row)
        for (qint64 column = left; column <= right; ++column) {
            // Tiles in the last column or row are cut to the page: at 5000 pixels wide, the fifth
            // column is 5000 − 4096 = 904 pixels wide.
            const QRect area(int(column * tile), int(row * tile), int(std::min(tile, width - column * tile)),
                             int(std::min(tile, height - row * tile)));
            // Tile numbers start at 1, so that 0 in the low bits is left to the whole-page image.
            // The place is the tile's pixel origin turned back into viewport pixels.
            pieces.push_back({key | quint64(1 + row * columns + column), area,
                              QPointF(rect.left() + area.x() / ratio, rect.top() + area.y() / ratio)});
        }
    return pieces;
}

// Draws every page in view as a white sheet with a shadow, then either its cached images or, when
// it failed, a message. The highlights, the dragged selection and the selected text are drawn on
// top.
void PageView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const QRect visible = viewport()->rect();
    std::vector<int> shown, painted;
    bool missing = false;
    for (int page = 0; page < pageCount(); ++page) {
        const QRect rect = pageRect(page);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        shown.push_back(page);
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
            // An absent piece leaves the white sheet showing for now; once painting is done, the
            // missing pieces are asked for.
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
    // The links and words of the pages in view are read as they come into view, those under the pointer
    // first.
    m_VisiblePages = std::move(shown);
    // m_VisiblePagesRead keeps reading from being asked for again on each repaint while the same
    // pages stay in view.
    if (m_Contents && m_VisiblePages != m_VisiblePagesRead) {
        m_VisiblePagesRead = m_VisiblePages;
        ReadAround(m_Pointer ? PageAt(*m_Pointer) : -1);
    }
    // pageDrawn is emitted only for pages with at least one image drawn, not for blank or failed
    // ones.
    for (int page : painted) {
        ++m_PagesPainted;
        emit pageDrawn(page);
    }
}

// Gathers each piece the cache lacks for the pages in view that have not failed. Pieces of one
// page share its pixels per point and are told apart by key and area.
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
    // The same set as the last request means all of it is already on its way.
    if (wanted == m_Requested)
        return;
    m_Requested = std::move(wanted);
    // What is in view now is all that is wanted: a page rendering for an older scale or place stops.
    m_Renderer->Request(requests, true);
}

bool PageView::pageFailed(int page) const {
    return m_Failed.contains(CacheKey(page));
}

// A refusal for an older scale or generation is dropped. Otherwise a failed piece, tile or whole,
// marks the whole page failed under its current key, so the page shows the message until its key
// changes.
void PageView::OnPageRefused(quint64 key, int page) {
    m_Requested.remove(key);
    if ((key & ~kTileBits) != CacheKey(page))
        return;
    m_Failed.insert(CacheKey(page));
    viewport()->update(pageRect(page));
    emit pageRenderFailed(page);
}

// Empty images and results for an older key are dropped. The key still leaves m_Requested, so a
// later request can ask for it again.
void PageView::OnPageRendered(quint64 key, int page, const QImage &image) {
    m_Requested.remove(key);
    if (image.isNull() || (key & ~kTileBits) != CacheKey(page))
        return;
    // The cache takes the copy at a cost in KiB, at least 1, so a tiny image still counts. The
    // pixel ratio set here lets paintEvent size a tile as its image size divided by the ratio.
    QImage *kept = new QImage(image);
    kept->setDevicePixelRatio(devicePixelRatioF());
    m_Cache.insert(key, kept, std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    viewport()->update(pageRect(page));
}
