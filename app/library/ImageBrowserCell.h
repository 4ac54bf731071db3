// The Collections cell: the browser cell with a rounded highlight in the selection colour behind a
// selected item and a delete badge on its top-left corner.
#pragma once

#include "controls/FVImageBrowserViewCell.h"

class ImageBrowserCell : public FVImageBrowserViewCell {
    Q_OBJECT

public:
    explicit ImageBrowserCell(QObject *parent = nullptr);

protected:
    void PaintSelectionLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                             const QStyleOptionViewItem &option) const override;
    void PaintForegroundLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                              const QStyleOptionViewItem &option) const override;
    bool HighlightsTitle(const QStyleOptionViewItem &option) const override;
};
