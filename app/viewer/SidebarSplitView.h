// The split view of the document window: the sidebar at 150 points or more and at most half the width
// while shown; a narrow sidebar (255 or less) grows and shrinks with the window up to 255, a wider one keeps
// its width.
#pragma once

#include <QSplitter>

class SidebarSplitView : public QSplitter {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 150;
    static constexpr int kResizingWidth = 255;

    explicit SidebarSplitView(QWidget *parent = nullptr);

    // The sidebar's width after the split view went from `oldWidth` to `newWidth`.
    static int ResizedSidebarWidth(int sidebar, int oldWidth, int newWidth);
    // Moves the divider so the sidebar (the first pane) is `width` wide, within the limits.
    void setSidebarWidth(int width);
    int sidebarWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
