// Draws the cells of a search result row: the snippet, rich text kept in the item's user role, on one
// line cut at the cell's right edge; the match count and the page label in white on a highlighted
// (selected) row, else in the rows' purple.
#pragma once

#include <QStyledItemDelegate>

class DataCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kHTMLRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The text colour of the count and page label.
    static QColor CountColor(bool highlighted);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
