#include "controls/VerticallyCenteredTextFieldCell.h"

void VerticallyCenteredTextFieldCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const {
    const QRect frame = option.rect;
    const int height = sizeHint(option, index).height();
    QStyleOptionViewItem centred(option);
    // A cell taller than the frame draws in the frame itself.
    centred.rect =
        QRect(frame.x(), frame.y() + (frame.height() - height) / 2, frame.width(), height).intersected(frame);
    QStyledItemDelegate::paint(painter, centred, index);
}
