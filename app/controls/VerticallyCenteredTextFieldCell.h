// An item delegate that draws a cell at its own height, centred vertically in the row it is given.
#pragma once

#include <QStyledItemDelegate>

class VerticallyCenteredTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
