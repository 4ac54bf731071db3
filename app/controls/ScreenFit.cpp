#include "controls/ScreenFit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QRect AvailableArea(const QWidget *window, const QScreen *screen = nullptr) {
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    const QRect area = screen->availableGeometry();
    return area.adjusted(0, 0, -kFrameAllowanceWidth, -kFrameAllowanceHeight);
}

} // namespace

QSize SizeFittingScreen(const QWidget *window, QSize wanted) {
    const QRect area = AvailableArea(window);
    if (area.isEmpty())
        return wanted;
    return wanted.boundedTo(area.size());
}

QRect FrameOnScreen(const QWidget *window, QRect frame) {
    const QScreen *screen = QGuiApplication::screenAt(frame.topLeft() + QPoint(kVisibleTitleWidth / 2, 0));
    const QRect area = AvailableArea(window, screen);
    if (area.isEmpty())
        return frame;
    const QRect whole = area.adjusted(0, 0, kFrameAllowanceWidth, kFrameAllowanceHeight);
    const int left = std::max(whole.left() - frame.width() + kVisibleTitleWidth,
                              std::min(frame.left(), whole.right() + 1 - kVisibleTitleWidth));
    const int top = std::max(whole.top(), std::min(frame.top(), whole.bottom() + 1 - kFrameAllowanceHeight));
    frame.moveTopLeft(QPoint(left, top));
    return frame;
}
