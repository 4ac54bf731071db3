// Draws a search result's snippet, rich text kept in the item's user role, on one line cut at the cell's
// right edge.
#pragma once

#include <QStyledItemDelegate>

class SnippetDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kHTMLRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
