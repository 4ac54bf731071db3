#include "controls/ScreenFit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

QRect AvailableArea(const QWidget *window) {
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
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
