// Draws the cells of a search result row: in the first cell the snippet, rich text kept in the item's HTML
// role, on one line cut with an ellipsis where it runs out of room, with the match count (count role)
// below it; the count and the page label in white on a highlighted (selected) row, else in the rows'
// purple.
#pragma once

#include <QStyledItemDelegate>

class DataCellView : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kHTMLRole = Qt::UserRole;
    static constexpr int kCountRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The text colour of the count and page label.
    static QColor CountColor(bool highlighted);
    // The height of a row: the snippet line and the count line.
    static int RowHeight(const QFontMetrics &metrics);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
