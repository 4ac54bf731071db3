#include "controls/DataCellView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kLineSpace = 8;

// The width of the document's one line that is drawn when `room` is too little for all of it: up to the
// last character boundary that leaves room for `reserve`.
qreal FittingWidth(const QTextDocument &text, qreal room, qreal reserve) {
    const QTextLayout *layout = text.begin().layout();
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineAt(0);
    const qreal limit = room - reserve;
    int position = line.xToCursor(limit, QTextLine::CursorBetweenCharacters);
    while (position > 0 && line.cursorToX(position) > limit)
        --position;
    return std::max(0.0, line.cursorToX(position));
}

} // namespace

QColor DataCellView::CountColor(bool highlighted) {
    return highlighted ? QColor::fromRgbF(1, 1, 1) : QColor::fromRgbF(0.325f, 0.309f, 0.549f);
}

int DataCellView::RowHeight(const QFontMetrics &metrics) {
    return 2 * metrics.height() + kLineSpace;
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

    const bool selected = option.state & QStyle::State_Selected;
    const QColor textColor = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QTextDocument text;
    text.setDocumentMargin(0);
    text.setDefaultFont(option.font);
    text.setHtml(html.toString());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    context.palette.setColor(QPalette::Text, textColor);

    const QRect cell = option.rect.adjusted(4, 0, -2, 0);
    const int lineHeight = option.fontMetrics.height();
    const int top = cell.top() + (cell.height() - 2 * lineHeight) / 2;
    const QString ellipsis = QStringLiteral("\u2026");
    const bool cut = text.size().width() > cell.width();
    const qreal shown =
        cut ? FittingWidth(text, cell.width(), QFontMetricsF(option.font).horizontalAdvance(ellipsis))
            : cell.width();
    painter->save();
    painter->setClipRect(QRectF(cell.left(), option.rect.top(), shown, option.rect.height()));
    painter->translate(cell.left(), top + (lineHeight - text.size().height()) / 2);
    text.documentLayout()->draw(painter, context);
    painter->restore();

    painter->save();
    painter->setFont(option.font);
    if (cut) {
        painter->setPen(textColor);
        painter->drawText(QRectF(cell.left() + shown, top, cell.width() - shown, lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, ellipsis);
    }
    painter->setPen(CountColor(selected));
    painter->drawText(
        QRect(cell.left(), top + lineHeight, cell.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        option.fontMetrics.elidedText(index.data(kCountRole).toString(), Qt::ElideRight, cell.width()));
    painter->restore();
}
