/*
 * Customises the base browser cell through its paint hooks. The constructor sets the fonts and
 * grey levels of the title and subtitle. For a selected item, the selection layer fills a rounded
 * rectangle behind it, the foreground layer draws a delete badge in the rectangle DeleteBadgeRect
 * gives for the selection frame, and the title takes its highlighted look. Unselected items get
 * none of these.
 */
#include "library/ImageBrowserCell.h"

#include <QPainter>
#include <QStyle>

namespace {

bool IsSelected(const QStyleOptionViewItem &option) {
    return option.state & QStyle::State_Selected;
}

QColor White(double level) {
    // A grey of equal parts, from 0 for black to 1 for white; 0.8 gives a light grey.
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

ImageBrowserCell::ImageBrowserCell(QObject *parent) : FVImageBrowserViewCell(parent) {
    ImageBrowserCellAppearance look;
    look.titleFont.setPointSize(14);
    look.titleColor = White(0.8);
    look.highlightedTitleFont = look.titleFont;
    look.highlightedTitleFont.setBold(true);
    // The highlighted title is dark because it sits on the selection colour.
    look.highlightedTitleColor = White(0.2);
    look.highlightedTitleBackground = ImageBrowserSelectionColor();
    look.subtitleFont.setPointSize(10);
    look.subtitleColor = White(0.6);
    setAppearance(look);
}

void ImageBrowserCell::PaintSelectionLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                                           const QStyleOptionViewItem &option) const {
    if (!IsSelected(option))
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(ImageBrowserSelectionColor());
    painter->drawRoundedRect(frames.selection, 5, 5);
}

void ImageBrowserCell::PaintForegroundLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                                            const QStyleOptionViewItem &option) const {
    if (!IsSelected(option))
        return;
    // A dark disc with a white ring and a white cross.
    const QRectF badge = DeleteBadgeRect(frames.selection).adjusted(4, 4, -4, -4);
    painter->setPen(QPen(Qt::white, 2.5));
    painter->setBrush(QColor(60, 60, 60));
    painter->drawEllipse(badge);
    const QRectF cross = badge.adjusted(10, 10, -10, -10);
    painter->setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(cross.topLeft(), cross.bottomRight());
    painter->drawLine(cross.topRight(), cross.bottomLeft());
}

bool ImageBrowserCell::HighlightsTitle(const QStyleOptionViewItem &option) const {
    return IsSelected(option);
}
