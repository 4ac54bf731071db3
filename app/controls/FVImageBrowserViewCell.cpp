/*
 * Paints an image browser item in layers: the selection behind, then the decoration image fitted
 * into the image frame, then the title and subtitle, then a foreground layer when an image was
 * drawn. Frame rectangles come from CellFrames applied to the item rectangle less the top room, at
 * the current zoom. sizeHint adds that same room, so layout and painting agree. Subclasses change
 * the look through the three virtual hooks and the appearance structure.
 */
#include "controls/FVImageBrowserViewCell.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The image of the item, if any, as a pixmap no larger than `size`.
QImage ItemImage(const QVariant &value, QSize size) {
    // Only QImage, QPixmap and QIcon values give an image. Any other or empty value yields a null
    // image, and paint then skips the image and foreground layers.
    if (value.canConvert<QImage>() && value.typeId() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.typeId() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    if (value.typeId() == QMetaType::QIcon)
        return value.value<QIcon>().pixmap(size).toImage();
    return {};
}

void DrawText(QPainter *painter, const QRectF &frame, const QString &text, const QFont &font,
              const QColor &color, const QColor &background) {
    if (text.isEmpty() || frame.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    // Elided to four pixels less than the frame width, leaving a small margin.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, frame.width() - 4);
    if (background.isValid()) {
        // The background box is the text's width plus 10 and the line height plus 2, centred on
        // the frame; text 60 wide gets a rounded box 70 wide.
        const double width = metrics.horizontalAdvance(shown) + 10;
        const QRectF box(frame.center().x() - width / 2, frame.center().y() - metrics.height() / 2 - 1, width,
                         metrics.height() + 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(background);
        painter->drawRoundedRect(box, 4, 4);
    }
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(frame, Qt::AlignHCenter | Qt::AlignVCenter, shown);
}

} // namespace

FVImageBrowserViewCell::FVImageBrowserViewCell(QObject *parent) : QStyledItemDelegate(parent) {
    // Defaults follow the application font and palette. The subtitle is 80% of the title size but
    // never under 6 points, so an 8-point title gives 6.4 and a 7-point title gives 6.
    const QPalette palette = QApplication::palette();
    m_Appearance.titleFont = QApplication::font();
    m_Appearance.titleColor = palette.color(QPalette::Text);
    m_Appearance.highlightedTitleFont = m_Appearance.titleFont;
    m_Appearance.highlightedTitleColor = m_Appearance.titleColor;
    m_Appearance.subtitleFont = m_Appearance.titleFont;
    m_Appearance.subtitleFont.setPointSizeF(std::max(6.0, m_Appearance.titleFont.pointSizeF() * 0.8));
    m_Appearance.subtitleColor = palette.color(QPalette::PlaceholderText);
}

void FVImageBrowserViewCell::setZoomValue(double zoom) {
    // Clamped to 0.01 so cells never reach zero or negative size; at that zoom a cell is 5 pixels.
    m_Zoom = std::max(0.01, zoom);
}

QSize FVImageBrowserViewCell::CellSize() const {
    // Rounded to whole pixels: the default zoom 0.4 gives 204.8, so cells are 205 by 205.
    const int side = int(std::lround(kCellUnit * m_Zoom));
    return {side, side};
}

QSize FVImageBrowserViewCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    // The top room is added so the list reserves it above each cell.
    return CellSize() + QSize(0, m_TopRoom);
}

void FVImageBrowserViewCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    // Frames are taken from the cell below the top room, matching the rectangle the view reports
    // through cellRect.
    const ImageBrowserCellFrames frames = CellFrames(CellRect(option.rect), m_Zoom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    PaintSelectionLayer(painter, frames, option);

    // The size requested for an icon is the image frame truncated to whole pixels.
    const QImage image = ItemImage(index.data(Qt::DecorationRole), frames.image.size().toSize());
    if (!image.isNull() && !frames.image.isEmpty()) {
        QSizeF size = image.deviceIndependentSize();
        const QSizeF natural = size;
        // Scaled up or down to fit the frame while keeping the aspect ratio.
        size.scale(frames.image.size(), Qt::KeepAspectRatio);
        // An image made at the frame's size is copied as it is, on whole pixels.
        if (std::abs(size.width() - natural.width()) < 1.5 &&
            std::abs(size.height() - natural.height()) < 1.5)
            size = natural;
        // The origin is rounded so the image starts on a whole pixel.
        const QRectF target(std::round(frames.image.center().x() - size.width() / 2),
                            std::round(frames.image.center().y() - size.height() / 2), size.width(),
                            size.height());
        painter->drawImage(target, image);
    }

    const bool highlighted = HighlightsTitle(option);
    DrawText(painter, frames.title, index.data(Qt::DisplayRole).toString(),
             highlighted ? m_Appearance.highlightedTitleFont : m_Appearance.titleFont,
             highlighted ? m_Appearance.highlightedTitleColor : m_Appearance.titleColor,
             highlighted ? m_Appearance.highlightedTitleBackground : QColor());
    DrawText(painter, frames.subtitle, index.data(kImageSubtitleRole).toString(), m_Appearance.subtitleFont,
             m_Appearance.subtitleColor, QColor());
    // A foreground layer, such as a subclass's badge, is drawn only over cells that have an image.
    if (!image.isNull())
        PaintForegroundLayer(painter, frames, option);
    painter->restore();
}

void FVImageBrowserViewCell::PaintSelectionLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                                                 const QStyleOptionViewItem &option) const {
    if (!(option.state & QStyle::State_Selected))
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.palette.color(QPalette::Highlight));
    painter->drawRoundedRect(frames.selection, 5, 5);
}

void FVImageBrowserViewCell::PaintForegroundLayer(QPainter *, const ImageBrowserCellFrames &,
                                                  const QStyleOptionViewItem &) const {}

bool FVImageBrowserViewCell::HighlightsTitle(const QStyleOptionViewItem &) const {
    return false;
}
