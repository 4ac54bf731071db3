// The Collections browser: the image browser with ImageBrowserCell cells, whose delete badges, drawn on
// the selected cells, remove their item when pressed and released on.
#pragma once

#include "controls/FVImageBrowserView.h"

#include <cstdint>
#include <filesystem>
#include <vector>

class ImageBrowserView : public FVImageBrowserView {
    Q_OBJECT

public:
    explicit ImageBrowserView(QWidget *parent = nullptr);

    // The delete badge of a row, in viewport coordinates; empty when the row is not selected.
    QRectF BadgeRect(int row) const;
    int64_t lastMouseDownOnCellIndex() const { return m_LastMouseDownOnCellIndex; }
    // The row whose badge is under the point, -1 when none.
    int BadgeRowAt(QPointF point) const;
    // The row before which dropped items go: the row under the point, else the end.
    int indexAtLocationOfDroppedItem(QPoint point) const;

signals:
    // A badge was clicked: its item is now the only selection.
    void removeButtonClicked();
    // The delete key, on the selected rows.
    void removeItemsAtIndexes(const QList<int> &rows);
    // Files dropped from outside the view, with the row they go before.
    void filesDropped(const std::vector<std::filesystem::path> &paths, int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QList<int> SelectedRows() const;
    // Copies of files dragged from elsewhere are welcome; the view's own items are not.
    void AcceptFilesFromOutside(QDropEvent *event);

    int64_t m_LastMouseDownOnCellIndex = -1;
};
