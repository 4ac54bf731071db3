// The image browser: a grid of square cells drawn by an FVImageBrowserViewCell, whose zoom value sets the
// cell size. The sidebar's page thumbnails use it as it is; the Collections browser adds delete badges.
#pragma once

#include <QListView>

class FVImageBrowserViewCell;

class FVImageBrowserView : public QListView {
    Q_OBJECT

public:
    // Without a cell the view draws with an FVImageBrowserViewCell of its own.
    explicit FVImageBrowserView(QWidget *parent = nullptr, FVImageBrowserViewCell *cell = nullptr);

    FVImageBrowserViewCell *cell() const { return m_Cell; }
    double zoomValue() const;
    void setZoomValue(double zoom);
    // Cells of `side` by `side`: the zoom value that gives that size.
    void setCellSize(int side);
    QSize cellSize() const;
    // Room between neighbouring cells, across and down. Where the room down is less than a highlight
    // reaches beyond its cell, each item keeps the rest above its cell, the first row's below the top.
    void setIntercellSpacing(QSize spacing);
    // The frame of the index's cell in the viewport: its item's rectangle below the room kept above it.
    QRect cellRect(const QModelIndex &index) const;
    // The image frame of a cell at the current size.
    QSize imageFrameSize() const;

protected:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void UpdateGrid();

    FVImageBrowserViewCell *m_Cell;
    QSize m_Spacing;
};
