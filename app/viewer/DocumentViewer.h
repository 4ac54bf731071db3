// The viewing side of a document window: the sidebar beside the pages, going to pages, back and forward,
// zoom, page modes, the Find commands, the Inspector, printing, the per-file view state and the one
// validation of every document command that menus and toolbars call.
#pragma once

#include "viewer/InspectorPanel.h"
#include "viewer/PagePlace.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class Document;
class DocumentSidebar;
class PageView;
class QAction;
class QMainWindow;
class QMenu;
class QPrinter;
class SidebarSplitView;
class QWidget;

class DocumentViewer : public QObject {
    Q_OBJECT

public:
    // Puts the sidebar and `pages` (the window's central widget) side by side and adds the commands to the
    // window's menus.
    DocumentViewer(QMainWindow *window, Document *document, PageView *pageView, QWidget *pages);

    DocumentSidebar *sidebar() const { return m_Sidebar; }
    SidebarSplitView *splitView() const { return m_Split; }
    InspectorPanel *inspector() const { return m_Inspector; }

    // Sets the item's enabled state, check state and title from the window's state, by the command the
    // item carries in its "selector" property (and for "performFindPanelAction:" its "tag" property);
    // returns whether it is enabled.
    bool validateUserInterfaceItem(QAction *item);
    // Runs `validateUserInterfaceItem` over every command of the window.
    void validateAll();
    // Makes an item made elsewhere (a toolbar segment, a menu form entry) a command validated with the
    // others.
    void addValidatedCommand(QAction *item, const char *selector);

    // While the window loads, before the PDF exists: page, zoom, page mode and sidebar from the file's
    // state, else the defaults.
    void setUserDefaultOrApplicationDefaultValue();
    // Before the window is first shown: its frame from the file's state, kept on the screen.
    void RestoreWindowFrame();
    // Once the window is shown: the sidebar width from the file's state; its changes are saved from then on.
    void RestoreSidebarWidth();
    // The window closes: saves the file's state unless no PDF was ever shown.
    void windowWillClose();
    // The PDF is in the view: outline, thumbnails and search follow it.
    void DocumentShown(const QString &pdfPath);
    // After a page is drawn or the page changes: thumbnail and outline selection, the commands' states.
    void updateGotoButton();

    // Commands.
    void GotoFirstPage();
    void GotoPreviousPage();
    void GotoNextPage();
    void GotoLastPage();
    void GotoPageRange();
    // 1-based; clamped to the pages.
    void GotoPageAtIndex(long long number);
    void doGoBack();
    void doGoForward();
    bool canGoBack() const { return !m_Back.empty(); }
    bool canGoForward() const { return !m_Forward.empty(); }
    void ShowOutlineTab();
    void ShowThumbnailTab();
    void ShowSearchTab();
    void ShowContentView();
    void restoreSidebar();
    void hideSidebar();
    void toggleSidebar();
    bool sidebarShown() const { return m_SidebarShown; }
    void ZoomScaleAction(long long percent);
    void ZoomInPDFView();
    void ZoomOutPDFView();
    void zoomToFit();
    void zoomActualSize();
    void setDisplayMode(int mode);
    void SinglePageView() { setDisplayMode(0); }
    void SinglePageContinuousView() { setDisplayMode(1); }
    void TwoPageView() { setDisplayMode(2); }
    void TwoPageContinuousView() { setDisplayMode(3); }
    void docInfosheet();
    void performFindPanelAction(int tag);
    void printPDFDocument();
    // Prints the shown PDF on the printer as set up, under the PDF's title.
    bool PrintShownDocument(QPrinter &printer);
    // Appends a small image of each page of the shown PDF to the page thumbnail list; a page whose image
    // cannot be made adds nothing.
    void createThumbnailsForPDFPage();
    const QList<QImage> &pageThumbnailList() const { return m_PageThumbnailList; }

private:
    QAction *AddCommand(QMenu *menu, const char *selector, const char *title, int tag = 0);
    // Goes to a page (0-based), or to a place of one, remembering the page left for going back.
    void Jump(int page);
    void Jump(const PagePlace &place);
    // The page left becomes the place Back returns to; Forward's places are dropped.
    void RememberForBack(int page);
    void SaveSidebarWidth(int width);

    QMainWindow *m_Window;
    Document *m_Document;
    PageView *m_PageView;
    SidebarSplitView *m_Split;
    DocumentSidebar *m_Sidebar;
    QPointer<InspectorPanel> m_Inspector;
    std::vector<QAction *> m_Commands;
    std::vector<int> m_Back, m_Forward;
    bool m_SidebarShown = true;
    // The width the sidebar had last while shown.
    int m_SidebarWidth;
    bool m_RestoreWindowFlag = true;
    bool m_Jumping = false;
    QList<QImage> m_PageThumbnailList;
    QMetaObject::Connection m_FirstPageDrawn;
};
