/*
 * Keeps the first pane, the sidebar, between kMinimumWidth and half the split view's width, and on
 * each window resize rescales a sidebar no wider than kResizingWidth in proportion to the window.
 */
#include "viewer/SidebarSplitView.h"

#include <QResizeEvent>

#include <algorithm>

SidebarSplitView::SidebarSplitView(QWidget *parent) : QSplitter(Qt::Horizontal, parent) {
    setChildrenCollapsible(false);
}

// Example: a sidebar of 200 in a view going from 800 to 1000 becomes 200 + 200 × 200 / 800 = 250,
// clamped to 150–255. A sidebar of 300 keeps its width, and an old width of 0 returns the sidebar
// unchanged, so there is no division by zero.
int SidebarSplitView::ResizedSidebarWidth(int sidebar, int oldWidth, int newWidth) {
    if (sidebar > kResizingWidth || oldWidth <= 0)
        return sidebar;
    const double grown = sidebar + double(newWidth - oldWidth) * sidebar / oldWidth;
    return std::clamp(int(grown), kMinimumWidth, kResizingWidth);
}

int SidebarSplitView::sidebarWidth() const {
    return count() > 0 && widget(0)->isVisible() ? sizes().value(0) : 0;
}

void SidebarSplitView::setSidebarWidth(int width) {
    if (count() < 2)
        return;
    QWidget *sidebar = widget(0);
    sidebar->setMaximumWidth(std::max(kMinimumWidth, this->width() / 2));
    width = std::clamp(width, kMinimumWidth, std::max(kMinimumWidth, this->width() / 2));
    setSizes({width, std::max(0, this->width() - width - handleWidth())});
}

void SidebarSplitView::resizeEvent(QResizeEvent *event) {
    // Read before the base class handles the resize, because QSplitter::resizeEvent redistributes
    // the pane sizes.
    const int before = sidebarWidth();
    QSplitter::resizeEvent(event);
    if (count() < 2)
        return;
    widget(0)->setMaximumWidth(std::max(kMinimumWidth, width() / 2));
    if (!widget(0)->isVisible() || event->oldSize().width() <= 0)
        return;
    setSidebarWidth(ResizedSidebarWidth(before, event->oldSize().width(), event->size().width()));
}
