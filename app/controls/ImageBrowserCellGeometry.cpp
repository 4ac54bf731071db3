#include "controls/ImageBrowserCellGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinimumX = 10;
constexpr double kBadgeSize = 40;

} // namespace

QColor ImageBrowserSelectionColor() {
    return QColor::fromRgbF(0.97255f, 0.83137f, 0.31373f, 1.0f);
}

double TitleRoomForZoom(double zoom) {
    if (zoom < 0.77)
        return 40;
    if (zoom < 1)
        return 1.3 * 40 * zoom;
    return 52;
}

double SelectionGrowth(double zoom) {
    return 10 * std::clamp(zoom, 0.4, 1.0);
}

ImageBrowserCellFrames CellFrames(const QRectF &cell, double zoom) {
    const double room = TitleRoomForZoom(zoom);
    ImageBrowserCellFrames frames;
    frames.image = cell;
    frames.image.moveLeft(std::max(cell.left(), kMinimumX));
    frames.image.setHeight(std::max(0.0, cell.height() - room));

    // The title takes the upper part of the room below the image, the subtitle the rest.
    const double titleHeight = std::round(room * 0.55);
    frames.title = QRectF(cell.left(), frames.image.bottom(), cell.width(), titleHeight);
    frames.subtitle = QRectF(cell.left(), frames.title.bottom(), cell.width(), room - titleHeight);
    if (cell.left() < kMinimumX) {
        frames.title.moveLeft(std::abs(cell.left()) + kMinimumX + frames.title.left());
        frames.subtitle.moveLeft(std::abs(cell.left()) + kMinimumX + frames.subtitle.left());
    }

    const double grow = SelectionGrowth(zoom);
    frames.selection = frames.image.adjusted(-grow, -grow, grow, grow);
    return frames;
}

QRectF DeleteBadgeRect(const QRectF &selection) {
    return QRectF(selection.left() - kBadgeSize / 2, selection.top() - 10, kBadgeSize, kBadgeSize);
}
