/*
 * Sizes each cell from the page size the model gives in its size-hint role, then paints the page
 * centred horizontally below a top padding, with its title in a strip underneath.
 */
#include "ThumbnailDelegate.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr int kTitleHeight = 18;
constexpr int kPadding = 6;

} // namespace

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    const QSize page = index.data(Qt::SizeHintRole).toSize();
    // A 100×140 page gives a 112×170 cell: 6 pixels of padding on each side and an 18-pixel title
    // strip.
    return QSize(page.width() + 2 * kPadding, page.height() + 2 * kPadding + kTitleHeight);
}

void ThumbnailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    painter->save();
    const QSize page = index.data(Qt::SizeHintRole).toSize();
    const QRect cell = option.rect;
    QRect frame(QPoint(cell.center().x() - page.width() / 2, cell.top() + kPadding), page);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(frame.adjusted(-4, -4, 4, 4), QColor(0x80, 0x80, 0x80, 110));
    // A shadow one pixel down and right, painted before the white page so only its edge shows.
    painter->fillRect(frame.translated(1, 1), QColor(0, 0, 0, 70));
    painter->fillRect(frame, Qt::white);
    const QVariant decoration = index.data(Qt::DecorationRole);
    // Any decoration that is not a QImage leaves the page plain white.
    if (decoration.typeId() == QMetaType::QImage)
        painter->drawImage(frame, decoration.value<QImage>());
    painter->setPen(QColor(0xA0, 0xA0, 0xA0));
    // Shrunk by one because an outline drawn with a one-pixel pen reaches one pixel past the right
    // and bottom edges.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(cell.left(), frame.bottom() + 2, cell.width(), kTitleHeight), Qt::AlignCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}
