#include "controls/DataCellView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

QColor DataCellView::CountColor(bool highlighted) {
    return highlighted ? QColor::fromRgbF(1, 1, 1) : QColor::fromRgbF(0.325f, 0.309f, 0.549f);
}

void DataCellView::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette.setColor(QPalette::Text, CountColor(false));
    option->palette.setColor(QPalette::HighlightedText, CountColor(true));
}

void DataCellView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const {
    const QVariant html = index.data(kHTMLRole);
    if (!html.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    QStyledItemDelegate::initStyleOption(&background, index);
    background.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(option.font);
    text.setHtml(html.toString());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    context.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                                 ? option.palette.color(QPalette::HighlightedText)
                                                 : option.palette.color(QPalette::Text));
    painter->save();
    const QRect cell = option.rect.adjusted(4, 0, -2, 0);
    painter->setClipRect(cell);
    painter->translate(cell.left(), cell.top() + (cell.height() - text.size().height()) / 2);
    text.documentLayout()->draw(painter, context);
    painter->restore();
}
