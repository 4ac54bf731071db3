// The frames of one browser cell, shared by the Collections and the thumbnail cells: image, title,
// subtitle and selection frames from the cell's frame and the browser's zoom value, and the delete badge.
#pragma once

#include <QColor>
#include <QRectF>

struct ImageBrowserCellFrames {
    QRectF image;
    QRectF title;
    QRectF subtitle;
    QRectF selection;
};

// The selection colour of the Collections cells (248, 212, 80).
QColor ImageBrowserSelectionColor();

// What the image gives up at its bottom to the title and subtitle below it.
double TitleRoomForZoom(double zoom);
// How far the selection frame reaches beyond the image frame on every side.
double SelectionGrowth(double zoom);
// The frames of a cell whose frame is `cell` (view coordinates, y downwards).
ImageBrowserCellFrames CellFrames(const QRectF &cell, double zoom);
// The delete badge of a selected cell: 40 by 40 on the selection frame's top-left corner, half outside.
QRectF DeleteBadgeRect(const QRectF &selection);
