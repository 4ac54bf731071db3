/*
 * Configures the Collections list view for batched layout, extended selection and outside drops
 * only, and turns presses, keys and drops into signals for the controller. A left press on a
 * selected cell's delete badge is remembered in m_LastMouseDownOnCellIndex and kept from the base
 * class so the selection stays. A release on the same badge makes that cell the only selection and
 * emits removeButtonClicked. Delete and Backspace emit the sorted selected rows, and drops from
 * other sources emit their local file paths with the row under the drop point.
 */
#include "library/ImageBrowserView.h"

#include "library/ImageBrowserCell.h"
#include "platform/PathText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The file paths a drag carries, byte for byte; empty when it carries none.
std::vector<std::filesystem::path> DraggedFiles(const QMimeData *data) {
    std::vector<std::filesystem::path> paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls())
        if (std::filesystem::path path = PathOfLocalURL(url); !path.empty())
            paths.push_back(std::move(path));
    return paths;
}

} // namespace

ImageBrowserView::ImageBrowserView(QWidget *parent) : FVImageBrowserView(parent, new ImageBrowserCell) {
    // Lays out 200 items per batch, so long lists appear without waiting for the whole layout.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSpacing(30);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Items cannot be dragged out or rearranged; the view only receives drops.
    setDragDropMode(QAbstractItemView::DropOnly);
    viewport()->setAcceptDrops(true);
}

QList<int> ImageBrowserView::SelectedRows() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    // Ascending, whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QRectF ImageBrowserView::BadgeRect(int row) const {
    if (!model() || !selectionModel())
        return {};
    const QModelIndex index = model()->index(row, 0);
    // Only selected cells have a badge, so other rows get an empty rect that contains no point.
    if (!index.isValid() || !selectionModel()->isSelected(index))
        return {};
    return DeleteBadgeRect(CellFrames(cellRect(index), zoomValue()).selection);
}

int ImageBrowserView::BadgeRowAt(QPointF point) const {
    // Only selected rows are checked, since only they have a badge.
    for (int row : SelectedRows())
        if (BadgeRect(row).contains(point))
            return row;
    return -1;
}

int ImageBrowserView::indexAtLocationOfDroppedItem(QPoint point) const {
    const QModelIndex index = indexAt(point);
    if (index.isValid())
        return index.row();
    // A point between cells or past the last one means the end: the row count, or 0 without a
    // model.
    return model() ? model()->rowCount() : 0;
}

void ImageBrowserView::mousePressEvent(QMouseEvent *event) {
    // Reset on every press, so a release after a press elsewhere does not count.
    m_LastMouseDownOnCellIndex = -1;
    if (event->button() == Qt::LeftButton) {
        const int row = BadgeRowAt(event->position());
        if (row >= 0) {
            // The press belongs to the badge: the selection stays as it is.
            m_LastMouseDownOnCellIndex = row;
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void ImageBrowserView::mouseReleaseEvent(QMouseEvent *event) {
    const int row = event->button() == Qt::LeftButton ? BadgeRowAt(event->position()) : -1;
    // Press and release must hit the same badge. For example, a press on row 3's badge and a
    // release on row 5's badge fall through to the base class.
    const bool onPressedBadge = row >= 0 && row == m_LastMouseDownOnCellIndex;
    m_LastMouseDownOnCellIndex = -1;
    if (onPressedBadge) {
        const QModelIndex index = model()->index(row, 0);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        event->accept();
        emit removeButtonClicked();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ImageBrowserView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const QList<int> rows = SelectedRows();
        if (!rows.isEmpty())
            emit removeItemsAtIndexes(rows);
        // Accepted even with an empty selection, so the base class does not handle the key.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ImageBrowserView::dragEnterEvent(QDragEnterEvent *event) {
    AcceptFilesFromOutside(event);
}

void ImageBrowserView::dragMoveEvent(QDragMoveEvent *event) {
    AcceptFilesFromOutside(event);
}

void ImageBrowserView::AcceptFilesFromOutside(QDropEvent *event) {
    // The view's own drags have source == this; drags without file paths are ignored too.
    if (event->source() != this && !DraggedFiles(event->mimeData()).empty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void ImageBrowserView::dropEvent(QDropEvent *event) {
    if (event->source() == this) {
        event->ignore();
        return;
    }
    const std::vector<std::filesystem::path> paths = DraggedFiles(event->mimeData());
    // The drop is accepted even when it carries no usable paths.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!paths.empty())
        emit filesDropped(paths, indexAtLocationOfDroppedItem(event->position().toPoint()));
}
