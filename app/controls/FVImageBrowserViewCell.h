// The cell of an image browser: the item's image fitted into the image frame, its title and subtitle
// below, at the size the zoom value gives, and the selection in the palette's highlight colour. The
// sidebar's page thumbnails use it as it is; the Collections cell has its own highlight and a delete badge.
#pragma once

#include "controls/ImageBrowserCellGeometry.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

#include <algorithm>

// The item's image is its Qt::DecorationRole (QImage, QPixmap or QIcon), its title Qt::DisplayRole.
constexpr int kImageSubtitleRole = Qt::UserRole + 1;

// Fonts and colours of the titles.
struct ImageBrowserCellAppearance {
    QFont titleFont;
    QColor titleColor;
    QFont highlightedTitleFont;
    QColor highlightedTitleColor;
    QColor highlightedTitleBackground; // none when invalid
    QFont subtitleFont;
    QColor subtitleColor;
};

class FVImageBrowserViewCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Cell side at zoom 1.
    static constexpr double kCellUnit = 512;

    explicit FVImageBrowserViewCell(QObject *parent = nullptr);

    // The browser's zoom value: cells are 512 times it, square.
    double zoomValue() const { return m_Zoom; }
    void setZoomValue(double zoom);
    QSize CellSize() const;
    // Room an item keeps above its cell, so that the cell's highlight stays within the list where rows
    // leave no room between them; 0 by default.
    int topRoom() const { return m_TopRoom; }
    void setTopRoom(int room) { m_TopRoom = std::max(0, room); }
    // The cell's frame within the rectangle of its item.
    QRect CellRect(const QRect &item) const { return item.adjusted(0, m_TopRoom, 0, 0); }

    const ImageBrowserCellAppearance &appearance() const { return m_Appearance; }
    void setAppearance(const ImageBrowserCellAppearance &appearance) { m_Appearance = appearance; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // Drawn under the image: a selected cell's selection frame in the palette's highlight colour.
    virtual void PaintSelectionLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                                     const QStyleOptionViewItem &option) const;
    // Drawn over the cell once its image is there; nothing here.
    virtual void PaintForegroundLayer(QPainter *painter, const ImageBrowserCellFrames &frames,
                                      const QStyleOptionViewItem &option) const;
    // Whether the title is drawn highlighted.
    virtual bool HighlightsTitle(const QStyleOptionViewItem &option) const;

private:
    double m_Zoom = 0.4;
    int m_TopRoom = 0;
    ImageBrowserCellAppearance m_Appearance;
};
