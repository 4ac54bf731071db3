/*
 * Paints each item in two passes: the style first draws the cell's background and selection with
 * the text removed, then the item's HTML is laid out and drawn vertically centred.
 */
#include "SnippetDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

void SnippetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Cleared so the style draws no plain copy of the text under the rich text.
    background.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(option.font);
    text.setHtml(index.data(kHTMLRole).toString());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    // Selected rows use the highlighted-text colour so the snippet stays readable on the
    // selection.
    context.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                                 ? option.palette.color(QPalette::HighlightedText)
                                                 : option.palette.color(QPalette::Text));
    painter->save();
    const QRect cell = option.rect.adjusted(4, 0, -2, 0);
    painter->setClipRect(cell);
    // The document has no width set, so it stays on one line and the clip cuts it; a 20-pixel cell
    // and a 14-pixel document put its top 3 pixels down.
    painter->translate(cell.left(), cell.top() + (cell.height() - text.size().height()) / 2);
    text.documentLayout()->draw(painter, context);
    painter->restore();
}
