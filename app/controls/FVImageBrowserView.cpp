/*
 * Sets up a QListView as a static icon grid whose items are all laid out and painted by one
 * FVImageBrowserViewCell delegate. The zoom lives in the cell, and the view reads it back for cell
 * size and image frame. The view rebuilds its grid size and the cell's top room whenever the zoom
 * or the spacing changes.
 */
#include "controls/FVImageBrowserView.h"

#include "controls/FVImageBrowserViewCell.h"

#include <algorithm>
#include <cmath>

FVImageBrowserView::FVImageBrowserView(QWidget *parent, FVImageBrowserViewCell *cell)
    : QListView(parent), m_Cell(cell ? cell : new FVImageBrowserViewCell(this)) {
    // An injected cell without a parent is adopted, so it is deleted with the view.
    if (!m_Cell->parent())
        m_Cell->setParent(this);
    setItemDelegate(m_Cell);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Uniform sizes hold because the cell's sizeHint returns the same size for every index.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

double FVImageBrowserView::zoomValue() const {
    return m_Cell->zoomValue();
}

void FVImageBrowserView::setZoomValue(double zoom) {
    m_Cell->setZoomValue(zoom);
    UpdateGrid();
    // The grid has changed, so layout is redone later and the viewport repainted now.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void FVImageBrowserView::setCellSize(int side) {
    setZoomValue(double(side) / FVImageBrowserViewCell::kCellUnit);
}

QSize FVImageBrowserView::cellSize() const {
    return m_Cell->CellSize();
}

void FVImageBrowserView::setIntercellSpacing(QSize spacing) {
    m_Spacing = spacing;
    // The spacing is folded into the grid size instead, so QListView's own spacing is kept at
    // zero.
    setSpacing(0);
    UpdateGrid();
}

QSize FVImageBrowserView::imageFrameSize() const {
    return CellFrames(QRectF(QPointF(), QSizeF(cellSize())), zoomValue()).image.size().toSize();
}

QRect FVImageBrowserView::cellRect(const QModelIndex &index) const {
    return m_Cell->CellRect(visualRect(index));
}

void FVImageBrowserView::UpdateGrid() {
    // Until setIntercellSpacing is called the size is invalid, and the grid is left to the item
    // size hint.
    if (!m_Spacing.isValid())
        return;
    // For example, a highlight reaching 6.3 beyond the cell needs 7 pixels. With 4 between rows, 3
    // are kept above each cell; with 10, none are kept.
    const int room = std::max(0, int(std::ceil(SelectionGrowth(zoomValue()))) - m_Spacing.height());
    m_Cell->setTopRoom(room);
    setGridSize(cellSize() + m_Spacing + QSize(0, room));
}

void FVImageBrowserView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
    QListView::selectionChanged(selected, deselected);
    // Highlights reach beyond their cells.
    viewport()->update();
}
