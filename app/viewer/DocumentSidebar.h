// The sidebar of the document window: the tab bar over a tab view of three panes, the outline ("1"), the
// page thumbnails ("2") and the search ("3"), on the sidebar colour.
#pragma once

#include "viewer/PagePlace.h"

#include <QWidget>

class FVImageBrowserView;
class FVTabBar;
class OutlinePane;
class PageView;
class QStackedWidget;
class SearchPane;
class ThumbnailModel;

class DocumentSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 150;
    static constexpr int kDefaultWidth = 255;

    DocumentSidebar(PageView *pageView, QWidget *parent = nullptr);

    FVTabBar *tabBar() const { return m_TabBar; }
    OutlinePane *outlineView() const { return m_Outline; }
    FVImageBrowserView *thumbnailView() const { return m_Thumbnails; }
    ThumbnailModel *thumbnailModel() const { return m_ThumbnailModel; }
    SearchPane *searchPane() const { return m_Search; }

    // 0 outline, 1 thumbnails, 2 search: selects the tab bar position and the pane.
    void selectTab(int index);
    // The identifier of the pane shown: 1, 2 or 3.
    int selectedTabIdentifier() const;
    // Selects the thumbnail of the page (0-based) alone and scrolls to it, unless it is selected already.
    void selectThumbnail(int page);
    // The same, scrolling to it even when it is selected already: the browser shows the page again.
    void revealThumbnail(int page);
    // The thumbnail cells are the sidebar width less 50, square.
    void UpdateCellSize();

signals:
    // A thumbnail chosen.
    void goToPage(int page);
    // An outline entry chosen: the place of its destination.
    void goToPlace(const PagePlace &place);
    void widthChanged(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    FVTabBar *m_TabBar;
    QStackedWidget *m_TabView;
    OutlinePane *m_Outline;
    FVImageBrowserView *m_Thumbnails;
    ThumbnailModel *m_ThumbnailModel;
    SearchPane *m_Search;
};
