/*
 * Runs a document window: it lays out the sidebar beside the pages, adds the menu commands and
 * keeps every command's enabled and checked state current. Each command QAction carries a
 * "selector" property and sits in m_Commands. validateAll runs validateUserInterfaceItem over all
 * of them after commands, menu openings, scale changes and selection changes. Navigation goes
 * through Jump, which pushes the page left onto m_Back unless m_Jumping is set. Per-file state is
 * read back by setUserDefaultOrApplicationDefaultValue, RestoreWindowFrame and
 * RestoreSidebarWidth, and written by windowWillClose. PageView pages are 0-based;
 * m_Document->currPageIndex is 1-based.
 */
#include "viewer/DocumentViewer.h"

#include "controls/FVTabBar.h"
#include "controls/NumberFields.h"
#include "controls/ScreenFit.h"
#include "core/Document.h"
#include "platform/FindPasteboard.h"
#include "platform/LocalizedString.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/InspectorPanel.h"
#include "viewer/OutlinePane.h"
#include "viewer/PagePrinting.h"
#include "viewer/PageView.h"
#include "viewer/SearchPane.h"
#include "viewer/SidebarSplitView.h"
#include "viewer/SmallPageImage.h"
#include "viewer/ThumbnailModel.h"
#include "viewer/ViewState.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace {

// Room the window manager's buttons take in a dialog's title bar.
constexpr int kTitleBarButtonsWidth = 160;

// Returns the top-level menu whose text equals the localized title, or appends a new one, so
// separate calls for the same key share one menu.
QMenu *MenuTitled(QMainWindow *window, const char *key) {
    const QString title = LocalizedString(key);
    for (QAction *action : window->menuBar()->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return window->menuBar()->addMenu(title);
}

} // namespace

// Stretch factors 0 and 1 make the page widget, not the sidebar, take any change in window width.
DocumentViewer::DocumentViewer(QMainWindow *window, Document *document, PageView *pageView, QWidget *pages)
    : QObject(window), m_Window(window), m_Document(document), m_PageView(pageView),
      m_SidebarWidth(DocumentSidebar::kDefaultWidth) {
    m_Split = new SidebarSplitView(window);
    m_Split->setObjectName(QStringLiteral("splitView"));
    m_Sidebar = new DocumentSidebar(pageView, m_Split);
    m_Sidebar->setMinimumWidth(DocumentSidebar::kMinimumWidth);
    m_Split->addWidget(m_Sidebar);
    m_Split->addWidget(pages);
    m_Split->setStretchFactor(0, 0);
    m_Split->setStretchFactor(1, 1);
    window->setCentralWidget(m_Split);
    m_Split->setSizes({DocumentSidebar::kDefaultWidth, window->width() - DocumentSidebar::kDefaultWidth});
    connect(m_Sidebar, &DocumentSidebar::widthChanged, this, &DocumentViewer::SaveSidebarWidth);
    // A thumbnail of the page already shown makes no Jump, so the view stays as it is.
    connect(m_Sidebar, &DocumentSidebar::goToPage, this, [this](int page) {
        if (page != m_PageView->currentPage())
            Jump(page);
    });
    connect(m_Sidebar, &DocumentSidebar::goToPlace, this,
            qOverload<const PagePlace &>(&DocumentViewer::Jump));
    // Only phase 1 for the tab at index 1, the thumbnails, reveals the current page; currPageIndex
    // is 1-based, hence the minus one.
    connect(m_Sidebar->tabBar(), &FVTabBar::tabViewSelectionHandler, this,
            [this](int phase, FVTabBarItem *, qsizetype index) {
                if (phase == 1 && index == 1)
                    m_Sidebar->revealThumbnail(int(m_Document->currPageIndex) - 1);
            });
    connect(m_PageView, &PageView::currentPageChanged, this, &DocumentViewer::updateGotoButton);
    // The thumbnail model follows the page view's sizes, including how many of them have been read
    // so far.
    connect(m_PageView, &PageView::pageSizesChanged, this, [this] {
        m_Sidebar->thumbnailModel()->setPageSizes(m_PageView->pageSizes(), m_PageView->pageSizesRead());
    });
    // A link followed goes to its place as an outline entry does, leaving a page to go back to.
    connect(m_PageView, &PageView::pageLinkClicked, this, [this](const PagePlace &place) {
        // validateAll follows so Back is enabled at once for the page just left.
        Jump(place);
        validateAll();
    });

    // Commands of the window's own menus join the validation.
    const std::pair<const char *, const char *> existing[] = {
        {"ZoomInTitle", "ZoomInPDFView:"},          {"ZoomOutTitle", "ZoomOutPDFView:"},
        {"ZoomToFitTitle", "zoomToFit:"},           {"ActualSizeTitle", "zoomActualSize:"},
        {"PreviousPageTitle", "GotoPreviousPage:"}, {"NextPageTitle", "GotoNextPage:"}};
    // Only actions found by object name join. Their triggered connection to validateAll is made by
    // the loop over m_Commands further down.
    for (const auto &[name, selector] : existing)
        if (auto *action = window->findChild<QAction *>(QString::fromLatin1(name))) {
            action->setProperty("selector", QString::fromLatin1(selector));
            m_Commands.push_back(action);
        }

    // File: Print above Close and Quit.
    QMenu *file = MenuTitled(window, "FileMenu");
    QAction *print = AddCommand(file, "printPDFDocument:", "PrintTitle");
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, &DocumentViewer::printPDFDocument);
    // Print is moved above Close, with a separator between them; without a Close action it stays
    // at the end of the menu.
    if (QAction *close = window->findChild<QAction *>(QStringLiteral("CloseTitle"))) {
        file->removeAction(print);
        file->insertAction(close, print);
        file->insertSeparator(close);
    }

    // Edit: the page text selected with the pointer, then Find.
    QMenu *edit = MenuTitled(window, "EditMenu");
    QAction *copy = AddCommand(edit, "copy:", "CopyTitle");
    copy->setShortcuts(QKeySequence::Copy);
    connect(copy, &QAction::triggered, m_PageView, &PageView::copy);
    QAction *selectAll = AddCommand(edit, "selectAll:", "SelectAllTitle");
    selectAll->setShortcut(QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, m_PageView, &PageView::selectAll);
    edit->addSeparator();
    QMenu *find = edit->addMenu(LocalizedString("FindMenu"));
    // The tags are the cases of performFindPanelAction and the values validateUserInterfaceItem
    // tests; findKeys is indexed in step with this table.
    const std::pair<const char *, int> finds[] = {
        {"FindTitle", 1}, {"FindNextTitle", 2}, {"FindPreviousTitle", 3}, {"UseSelectionForFindTitle", 7}};
    // Find Next and Previous answer F3 and Ctrl+G, with Shift for Previous, as on other Linux viewers.
    const QList<QKeySequence> findKeys[] = {
        {QKeySequence::Find},
        {QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_G)},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {QKeySequence(Qt::CTRL | Qt::Key_E)}};
    for (int i = 0; i < 4; ++i) {
        // AddCommand appends the tag to the name, so these are named "performFindPanelAction1",
        // "…2", "…3" and "…7".
        QAction *item = AddCommand(find, "performFindPanelAction:", finds[i].first, finds[i].second);
        item->setShortcuts(findKeys[i]);
        connect(item, &QAction::triggered, this,
                [this, tag = finds[i].second] { performFindPanelAction(tag); });
    }

    // View: zoom (the window's), every page mode, the one sidebar toggle with the tabs, the Inspector.
    QMenu *view = MenuTitled(window, "ViewMenu");
    view->addSeparator();
    const std::pair<const char *, const char *> modes[] = {
        {"SinglePageView:", "SinglePageMode"},
        {"SinglePageContinuousView:", "ContinuousMode"},
        {"TwoPageView:", "TwoPagesMode"},
        {"TwoPageContinuousView:", "TwoPagesContinuousMode"}};
    // The loop index is the display mode, 0 to 3, the same numbers validateUserInterfaceItem
    // compares with displayMode().
    for (int mode = 0; mode < 4; ++mode) {
        QAction *item = AddCommand(view, modes[mode].first, modes[mode].second);
        connect(item, &QAction::triggered, this, [this, mode] { setDisplayMode(mode); });
    }
    QAction *book = AddCommand(view, "SetTwoPageBookView:", "BookMode");
    // This replaces the name AddCommand derived from the selector, "SetTwoPageBookView".
    book->setObjectName(QStringLiteral("BookMode"));
    connect(book, &QAction::triggered, this,
            [this] { m_PageView->setDisplaysAsBook(!m_PageView->displaysAsBook()); });
    connect(AddCommand(view, "SetPageBreakView:", "PageBreaksTitle"), &QAction::triggered, this,
            [this] { m_PageView->setDisplaysPageBreaks(!m_PageView->displaysPageBreaks()); });
    view->addSeparator();
    QAction *sidebarToggle = AddCommand(view, "toggleSidebar:", "HideSidebarTitle");
    connect(sidebarToggle, &QAction::triggered, this, &DocumentViewer::toggleSidebar);
    connect(AddCommand(view, "ShowOutlineTab:", "OutlineTabTitle"), &QAction::triggered, this,
            &DocumentViewer::ShowOutlineTab);
    connect(AddCommand(view, "ShowThumbnailTab:", "ThumbnailTabTitle"), &QAction::triggered, this,
            &DocumentViewer::ShowThumbnailTab);
    connect(AddCommand(view, "ShowSearchTab:", "SearchTabTitle"), &QAction::triggered, this,
            &DocumentViewer::ShowSearchTab);
    // Hiding the sidebar is the toggle's work in the menu; the command stays for the window.
    QAction *contentView = AddCommand(view, "ShowContentView:", "HideSidebarTitle");
    // Moved off the menu, the action stays in m_Commands and among the window's actions, so it is
    // still validated and checkable.
    view->removeAction(contentView);
    window->addAction(contentView);
    connect(contentView, &QAction::triggered, this, &DocumentViewer::ShowContentView);
    view->addSeparator();
    connect(AddCommand(view, "docInfosheet:", "ShowInspectorTitle"), &QAction::triggered, this,
            &DocumentViewer::docInfosheet);

    // Go: first, previous, next, last, a page by number, then back and forward.
    QMenu *go = MenuTitled(window, "GoMenu");
    QAction *first = AddCommand(go, "GotoFirstPage:", "FirstPageTitle");
    connect(first, &QAction::triggered, this, &DocumentViewer::GotoFirstPage);
    // First Page is moved above the window's own Previous Page when that action exists.
    if (QAction *previous = window->findChild<QAction *>(QStringLiteral("PreviousPageTitle"))) {
        go->removeAction(first);
        go->insertAction(previous, first);
    }
    connect(AddCommand(go, "GotoLastPage:", "LastPageTitle"), &QAction::triggered, this,
            &DocumentViewer::GotoLastPage);
    go->addSeparator();
    QAction *gotoPage = AddCommand(go, "GotoPageRange:", "GoToPageTitle");
    gotoPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(gotoPage, &QAction::triggered, this, &DocumentViewer::GotoPageRange);
    go->addSeparator();
    // Alt+Left and Alt+Right, with the keyboard's own Back and Forward keys.
    QAction *back = AddCommand(go, "doGoBack:", "BackTitle");
    back->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
    connect(back, &QAction::triggered, this, &DocumentViewer::doGoBack);
    QAction *forward = AddCommand(go, "doGoForward:", "ForwardTitle");
    forward->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
    connect(forward, &QAction::triggered, this, &DocumentViewer::doGoForward);
    // This covers every top-level menu, including those created above.
    for (QAction *action : window->menuBar()->actions())
        if (QMenu *menu = action->menu())
            connect(menu, &QMenu::aboutToShow, this, &DocumentViewer::validateAll);
    // Commands change what the others may do, so every state is checked again after each.
    for (QAction *command : m_Commands)
        connect(command, &QAction::triggered, this, &DocumentViewer::validateAll);
    connect(m_PageView, &PageView::scaleChanged, this, &DocumentViewer::validateAll);
    connect(m_PageView, &PageView::textSelectionChanged, this, &DocumentViewer::validateAll);
    connect(m_Sidebar->searchPane()->searchField(), &QLineEdit::textChanged, this,
            &DocumentViewer::validateAll);
    // Find Next with the sidebar hidden is told there too.
    connect(m_Sidebar->searchPane(), &SearchPane::searchNotStarted, this, &DocumentViewer::ShowSearchTab);
    // This sets the first state of everything registered so far; toolbar items validate themselves
    // on registration.
    validateAll();
}

// Used for items built outside this class, such as the toolbar's. The item is validated at once,
// so it starts in the right state.
void DocumentViewer::addValidatedCommand(QAction *item, const char *selector) {
    item->setProperty("selector", QString::fromLatin1(selector));
    m_Commands.push_back(item);
    connect(item, &QAction::triggered, this, &DocumentViewer::validateAll);
    validateUserInterfaceItem(item);
}

// The object name is the selector minus its trailing colon, plus the tag when it is non-zero. For
// example, "performFindPanelAction:" with tag 2 gives "performFindPanelAction2". The caller
// connects the action's command.
QAction *DocumentViewer::AddCommand(QMenu *menu, const char *selector, const char *title, int tag) {
    QAction *item = menu->addAction(LocalizedString(title));
    QString name = QString::fromLatin1(selector);
    name.chop(1);
    item->setObjectName(tag ? name + QString::number(tag) : name);
    item->setProperty("selector", QString::fromLatin1(selector));
    if (tag)
        item->setProperty("tag", tag);
    m_Commands.push_back(item);
    return item;
}

// Chooses by selector string. enabled starts true, so a selector matched by no branch stays
// enabled. state is set only for mode and tab kinds, which become checkable. For example, on page
// 0 of 10 (last = 9), First and Previous are disabled and Next and Last are enabled.
bool DocumentViewer::validateUserInterfaceItem(QAction *item) {
    const QString selector = item->property("selector").toString();
    const bool pdf = m_PageView->hasDocument();
    const int page = m_PageView->currentPage();
    const int last = m_PageView->pageCount() - 1;
    bool enabled = true;
    std::optional<bool> state;
    if (selector == QLatin1String("GotoFirstPage:") || selector == QLatin1String("GotoPreviousPage:"))
        enabled = pdf && page > 0;
    else if (selector == QLatin1String("GotoNextPage:") || selector == QLatin1String("GotoLastPage:"))
        enabled = pdf && page < last;
    else if (selector == QLatin1String("GotoPageRange:") || selector == QLatin1String("selectAll:"))
        enabled = pdf;
    else if (selector == QLatin1String("copy:"))
        enabled = m_PageView->hasSelectedText();
    else if (selector == QLatin1String("doGoBack:"))
        enabled = pdf && canGoBack();
    else if (selector == QLatin1String("doGoForward:"))
        enabled = pdf && canGoForward();
    else if (selector == QLatin1String("ShowOutlineTab:"))
        state = m_SidebarShown && m_Sidebar->selectedTabIdentifier() == 1;
    else if (selector == QLatin1String("ShowThumbnailTab:"))
        state = m_SidebarShown && m_Sidebar->selectedTabIdentifier() == 2;
    else if (selector == QLatin1String("ShowSearchTab:"))
        state = m_SidebarShown && m_Sidebar->selectedTabIdentifier() == 3;
    else if (selector == QLatin1String("ShowContentView:"))
        state = !m_SidebarShown;
    else if (selector == QLatin1String("zoomActualSize:"))
        enabled = m_PageView->scaleFactor() != 1.0;
    else if (selector == QLatin1String("zoomToFit:"))
        enabled = !m_PageView->autoScales();
    else if (selector == QLatin1String("ZoomInPDFView:"))
        enabled = m_PageView->canZoomIn();
    else if (selector == QLatin1String("ZoomOutPDFView:"))
        enabled = m_PageView->canZoomOut();
    else if (selector == QLatin1String("SinglePageView:"))
        state = m_PageView->displayMode() == 0;
    else if (selector == QLatin1String("SinglePageContinuousView:"))
        state = m_PageView->displayMode() == 1;
    else if (selector == QLatin1String("TwoPageView:"))
        state = m_PageView->displayMode() == 2;
    else if (selector == QLatin1String("TwoPageContinuousView:"))
        state = m_PageView->displayMode() == 3;
    else if (selector == QLatin1String("SetTwoPageBookView:"))
        state = m_PageView->displaysAsBook();
    else if (selector == QLatin1String("SetPageBreakView:"))
        state = m_PageView->displaysPageBreaks();
    else if (selector == QLatin1String("docInfosheet:") && !item->property("keepsTitle").toBool())
        item->setText(LocalizedString(m_Inspector && m_Inspector->isVisible() ? "HideInspectorTitle"
                                                                              : "ShowInspectorTitle"));
    else if (selector == QLatin1String("toggleSidebar:") && !item->property("keepsTitle").toBool())
        item->setText(LocalizedString(m_SidebarShown ? "HideSidebarTitle" : "ShowSidebarTitle"));
    else if (selector == QLatin1String("restoreSidebar:"))
        enabled = !m_SidebarShown;
    else if (selector == QLatin1String("hideSidebar:"))
        enabled = m_SidebarShown;
    else if (selector == QLatin1String("performFindPanelAction:")) {
        // Find (1) and Use Selection for Find (7) are always available; Next and Previous need
        // text in the search field.
        const int tag = item->property("tag").toInt();
        enabled = tag == 1 || tag == 7 || !m_Sidebar->searchPane()->searchField()->text().isEmpty();
    }
    item->setEnabled(enabled);
    if (state) {
        // The blocker keeps setCheckable and setChecked from emitting the action's signals while
        // the state is only being shown.
        const QSignalBlocker blocker(item);
        item->setCheckable(true);
        item->setChecked(*state);
    }
    return enabled;
}

void DocumentViewer::validateAll() {
    for (QAction *item : m_Commands)
        validateUserInterfaceItem(item);
}

// A bare page has no left or top, so only the page is given.
void DocumentViewer::Jump(int page) {
    Jump(PagePlace{page, std::nullopt, std::nullopt});
}

// Does nothing without a document. The page is clamped into range, so 12 in a 10-page document
// goes to 9. The page left is remembered only if it differs and the move is not itself a Back or
// Forward.
void DocumentViewer::Jump(const PagePlace &place) {
    if (!m_PageView->hasDocument())
        return;
    const int page = std::clamp(place.page, 0, m_PageView->pageCount() - 1);
    const int from = m_PageView->currentPage();
    if (page != from && !m_Jumping)
        RememberForBack(from);
    m_PageView->goToPlace({page, place.left, place.top});
    updateGotoButton();
}

// A new jump clears Forward, so Forward only leads back along the path Back came from.
void DocumentViewer::RememberForBack(int page) {
    m_Back.push_back(page);
    m_Forward.clear();
}

void DocumentViewer::GotoFirstPage() {
    if (m_PageView->hasDocument() && m_PageView->currentPage() > 0)
        Jump(0);
}

// Previous and Next go through the page view alone and leave no Back entry; the page change
// reaches updateGotoButton through currentPageChanged.
void DocumentViewer::GotoPreviousPage() {
    m_PageView->goToPreviousPage();
}

void DocumentViewer::GotoNextPage() {
    m_PageView->goToNextPage();
}

void DocumentViewer::GotoLastPage() {
    if (m_PageView->hasDocument() && m_PageView->currentPage() < m_PageView->pageCount() - 1)
        Jump(m_PageView->pageCount() - 1);
}

// number is 1-based and is stored even without a document. It is clamped to 1 through the page
// count, so 0 goes to the first page.
void DocumentViewer::GotoPageAtIndex(long long number) {
    m_Document->currPageIndex = number;
    if (!m_PageView->hasDocument())
        return;
    Jump(int(std::clamp<long long>(number, 1, m_PageView->pageCount())) - 1);
}

void DocumentViewer::GotoPageRange() {
    if (!m_PageView->hasDocument())
        return;
    // The dialog deletes itself once closed; field is a child of it, so the finished handler reads
    // field before that deletion.
    auto *sheet = new QDialog(m_Window);
    sheet->setObjectName(QStringLiteral("gotoPageWindowOutlet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(LocalizedString("GoToPageDialogTitle"));
    auto *field = new PageCountNumberField(sheet);
    field->setObjectName(QStringLiteral("gotoPageEditFieldOutlet"));
    field->setIntegerValue(m_PageView->currentPage() + 1);
    // What is typed replaces the page shown.
    field->selectAll();
    auto *label = new QLabel(LocalizedString("GoToPageLabel").arg(1).arg(m_PageView->pageCount()), sheet);
    label->setObjectName(QStringLiteral("gotoPageLabel"));
    label->setBuddy(field);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(field, 1);
    auto *layout = new QVBoxLayout(sheet);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Wide enough for the whole title beside the window manager's buttons.
    QFont titleFont = sheet->font();
    titleFont.setBold(true);
    // The minimum width is the larger of the layout's width and the bold title's width plus the
    // title bar buttons.
    sheet->setMinimumWidth(
        std::max(sheet->sizeHint().width(),
                 QFontMetrics(titleFont).horizontalAdvance(sheet->windowTitle()) + kTitleBarButtonsWidth));
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // The entry is clamped to 1 through the page count, so 500 in a 120-page document goes to page
    // index 119.
    connect(sheet, &QDialog::finished, this, [this, field](int code) {
        if (code != QDialog::Accepted || !m_PageView->hasDocument())
            return;
        long long value = field->integerValue();
        if (value > m_PageView->pageCount())
            value = m_PageView->pageCount();
        if (value < 1)
            value = 1;
        Jump(int(value) - 1);
    });
    // open() shows the dialog window-modal and returns at once; the result arrives through
    // finished.
    sheet->open();
    field->setFocus();
    // Selecting again after open keeps the shown number selected, so typing replaces it.
    field->selectAll();
}

// m_Jumping stops Jump from recording this move and clearing Forward. For example, with Back [3,
// 7] on page 12, Forward becomes [12], Back becomes [3], and page 7 is shown.
void DocumentViewer::doGoBack() {
    if (m_Back.empty() || !m_PageView->hasDocument())
        return;
    m_Forward.push_back(m_PageView->currentPage());
    const int page = m_Back.back();
    m_Back.pop_back();
    m_Jumping = true;
    Jump(page);
    m_Jumping = false;
}

// This mirrors doGoBack: the current page goes onto Back and the last Forward entry is shown.
void DocumentViewer::doGoForward() {
    if (m_Forward.empty() || !m_PageView->hasDocument())
        return;
    m_Back.push_back(m_PageView->currentPage());
    const int page = m_Forward.back();
    m_Forward.pop_back();
    m_Jumping = true;
    Jump(page);
    m_Jumping = false;
}

// Percent becomes a scale, for example 250 gives 2.5, capped at PageView::kMaxScale.
void DocumentViewer::ZoomScaleAction(long long percent) {
    m_PageView->setScaleFactor(std::min(double(percent) / 100.0, PageView::kMaxScale));
}

void DocumentViewer::ZoomInPDFView() {
    if (m_PageView->canZoomIn())
        m_PageView->zoomIn();
}

void DocumentViewer::ZoomOutPDFView() {
    if (m_PageView->canZoomOut())
        m_PageView->zoomOut();
}

// While autoscaling is on, validation disables this command.
void DocumentViewer::zoomToFit() {
    m_PageView->setAutoScales(true);
}

void DocumentViewer::zoomActualSize() {
    m_PageView->setScaleFactor(1);
}

void DocumentViewer::setDisplayMode(int mode) {
    m_PageView->setDisplayMode(mode);
    updateGotoButton();
}

void DocumentViewer::ShowOutlineTab() {
    restoreSidebar();
    m_Sidebar->selectTab(0);
}

void DocumentViewer::ShowThumbnailTab() {
    restoreSidebar();
    m_Sidebar->selectTab(1);
    // currPageIndex is 1-based, so one is taken off for the thumbnail index.
    m_Sidebar->revealThumbnail(int(m_Document->currPageIndex) - 1);
}

void DocumentViewer::ShowSearchTab() {
    restoreSidebar();
    m_Sidebar->selectTab(2);
}

// The menu's checked state for this command is !m_SidebarShown, as set in
// validateUserInterfaceItem.
void DocumentViewer::ShowContentView() {
    hideSidebar();
}

void DocumentViewer::restoreSidebar() {
    // A sidebar already shown keeps its width whatever tab it shows; one shown again takes the width it
    // had, within the limits.
    if (!m_SidebarShown || !m_Sidebar->isVisible()) {
        // The file's saved width wins over m_SidebarWidth, and the result is never below the
        // minimum, so a saved 120 becomes 150.
        const std::optional<double> saved =
            RealValue(GetUserPreference(m_Document->filePath(), QStringLiteral("SidebarWidthName")));
        m_SidebarShown = true;
        m_Sidebar->show();
        m_Split->setSidebarWidth(
            std::max(DocumentSidebar::kMinimumWidth, int(saved.value_or(m_SidebarWidth))));
    }
    validateAll();
}

void DocumentViewer::hideSidebar() {
    m_SidebarShown = false;
    m_Sidebar->hide();
    validateAll();
}

void DocumentViewer::toggleSidebar() {
    if (m_SidebarShown)
        hideSidebar();
    else
        restoreSidebar();
}

// Widths are ignored while the sidebar is hidden or restoring. A width at or below the minimum
// updates m_SidebarWidth but is not written to the file's preferences.
void DocumentViewer::SaveSidebarWidth(int width) {
    if (!m_SidebarShown || m_RestoreWindowFlag || !m_Sidebar->isVisible())
        return;
    m_SidebarWidth = width;
    if (width > DocumentSidebar::kMinimumWidth)
        SetUserPreference(m_Document->filePath(), QStringLiteral("SidebarWidthName"), double(width));
}

void DocumentViewer::docInfosheet() {
    if (m_Inspector && m_Inspector->isVisible()) {
        m_Inspector->hide();
        validateAll();
        return;
    }
    // The Inspector is created once per viewer, parented to the window, and given the file's
    // information only then.
    if (!m_Inspector) {
        m_Inspector = new InspectorPanel(m_Window);
        m_Inspector->ProcessDocInfoForXPSFile(m_Document->filePath());
    }
    m_Inspector->show();
    m_Inspector->raise();
    m_Inspector->activateWindow();
    validateAll();
}

// Tags 1, 2, 3 and 7 are the ones the Find menu sends. Tags 4 to 6 and 8 to 10 only beep, and any
// other tag does nothing.
void DocumentViewer::performFindPanelAction(int tag) {
    SearchPane *search = m_Sidebar->searchPane();
    switch (tag) {
    case 1:
        ShowSearchTab();
        // An empty field takes the text kept by the last Use Selection for Find.
        if (search->searchField()->text().isEmpty())
            search->searchField()->setText(FindPasteboardText());
        search->searchField()->setFocus();
        search->searchField()->selectAll();
        break;
    case 2:
        if (!search->searchField()->text().isEmpty())
            search->findNext();
        break;
    case 3:
        if (!search->searchField()->text().isEmpty())
            search->findPrevious();
        break;
    case 7: {
        ShowSearchTab();
        // The field holds one line: the selection's line breaks become spaces.
        const QString text = m_PageView->selectedText().replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (text.isEmpty())
            break;
        // This text is also kept for a later Find (tag 1) with an empty field.
        SetFindPasteboardText(text);
        search->searchField()->setText(text);
        search->doSearch();
        break;
    }
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
        QApplication::beep();
        break;
    default:
        break;
    }
}

// The dialog's page range runs from 1 to the page count.
void DocumentViewer::printPDFDocument() {
    if (!m_PageView->hasDocument())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_Window);
    dialog.setMinMax(1, m_PageView->pageCount());
    if (dialog.exec() == QDialog::Accepted)
        PrintShownDocument(printer);
}

// Returns false without a document; otherwise it prints the document's PDF file under the shown
// title and returns PrintPDFDocument's result.
bool DocumentViewer::PrintShownDocument(QPrinter &printer) {
    if (!m_PageView->hasDocument())
        return false;
    printer.setDocName(m_PageView->documentTitle());
    return PrintPDFDocument(QString::fromStdString(m_Document->PDFFilePath().string()), printer);
}

// Renders from a separate load of the PDF file, not from the page view. Each page that loads and
// gives a non-null image appends one image to m_PageThumbnailList.
void DocumentViewer::createThumbnailsForPDFPage() {
    if (!m_PageView->hasDocument() || m_PageView->pageCount() < 1)
        return;
    // A copy of the PDF whose pages render on a clear ground, for the white swatch under them.
    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(QString::fromStdString(m_Document->PDFFilePath().string()));
    if (!document || document->isLocked())
        return;
    document->setPaperColor(Qt::transparent);
    document->setRenderHint(Poppler::Document::IgnorePaperColor);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    if (m_PageThumbnailList.isEmpty())
        m_PageThumbnailList.reserve(10);
    for (int index = 0; index < document->numPages(); ++index) {
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        if (!page)
            continue;
        const QImage image = SmallPageImage(*page);
        if (!image.isNull())
            m_PageThumbnailList.append(image);
    }
}

// The order matters. The thumbnail model gets the document with rendering held, and only the first
// pageDrawn after this releases it. m_FirstPageDrawn is dropped before reconnecting, so a
// connection left from an earlier document cannot fire. Back and Forward are cleared because their
// pages belong to the previous document.
void DocumentViewer::DocumentShown(const QString &pdfPath) {
    m_Sidebar->outlineView()->setDocument(pdfPath);
    ThumbnailModel *thumbnails = m_Sidebar->thumbnailModel();
    thumbnails->setDocument(pdfPath, m_PageView->pageSizes(), m_PageView->pageSizesRead());
    // The page shown renders alone first; the thumbnails follow once it is painted.
    thumbnails->setRenderingHeld(true);
    disconnect(m_FirstPageDrawn);
    m_FirstPageDrawn = connect(m_PageView, &PageView::pageDrawn, this, [this] {
        disconnect(m_FirstPageDrawn);
        m_Sidebar->thumbnailModel()->setRenderingHeld(false);
    });
    m_Sidebar->UpdateCellSize();
    m_Sidebar->searchPane()->setDocument(pdfPath);
    m_Back.clear();
    m_Forward.clear();
    updateGotoButton();
}

// Keeps the sidebar and currPageIndex in step with the view; for example, page 4 selects thumbnail
// 4 and stores 5.
void DocumentViewer::updateGotoButton() {
    if (m_PageView->hasDocument()) {
        const int page = m_PageView->currentPage();
        m_Sidebar->selectThumbnail(page);
        m_Sidebar->outlineView()->updateOutlineSelection(page);
        m_Document->currPageIndex = page + 1;
    }
    validateAll();
}

// With saved preferences for the file: the page defaults to 1, a zoom of zero or below means fit,
// and a mode outside 0 to 3 means 1. A missing DocumentDisplayType shows thumbnails and returns at
// once. Without saved preferences, the global default is used, and 0 or a missing value means
// thumbnails.
void DocumentViewer::setUserDefaultOrApplicationDefaultValue() {
    const std::filesystem::path &file = m_Document->filePath();
    long long sidebarState = kSidebarThumbnails;
    if (HasUserPreferences(file)) {
        const auto value = [&file](const char *key) {
            return GetUserPreference(file, QString::fromLatin1(key));
        };
        m_Document->currPageIndex = IntegerValue(value("PDFPageIndex")).value_or(1);
        if (const std::optional<double> zoom = RealValue(value("PDFZoomFactor")); zoom && *zoom > 0)
            m_PageView->setScaleFactor(*zoom);
        else
            m_PageView->setAutoScales(true);
        const long long mode = IntegerValue(value("PDFDisplayMode")).value_or(1);
        m_PageView->setDisplayMode(mode >= 0 && mode <= 3 ? int(mode) : 1);
        if (const std::optional<bool> book = BoolValue(value("PDFDisplayAsBook")))
            m_PageView->setDisplaysAsBook(*book);
        if (const std::optional<bool> breaks = BoolValue(value("PDFDisplayAsPageBreak")))
            m_PageView->setDisplaysPageBreaks(*breaks);
        const std::optional<long long> state = IntegerValue(value("DocumentDisplayType"));
        if (!state) {
            ShowThumbnailTab();
            return;
        }
        sidebarState = *state;
    } else {
        m_Document->currPageIndex = 1;
        m_PageView->setAutoScales(true);
        m_PageView->setDisplayMode(1);
        sidebarState = IntegerValue(GetUserDefault(QStringLiteral("DocumentDisplayType"))).value_or(0);
        if (sidebarState == 0)
            sidebarState = kSidebarThumbnails;
    }
    // Any value not matched by a case, including unknown ones, shows the thumbnails.
    switch (sidebarState) {
    case kSidebarOutline:
        ShowOutlineTab();
        break;
    case kSidebarSearch:
        ShowSearchTab();
        break;
    case kSidebarHidden:
        ShowContentView();
        break;
    default:
        ShowThumbnailTab();
        break;
    }
}

// Does something only while m_RestoreWindowFlag is set, so it must run before RestoreSidebarWidth,
// which clears the flag. Coordinates are clamped to ±32768 and sizes to 0 through 32768 before the
// int casts, and FrameOnScreen adjusts the result.
void DocumentViewer::RestoreWindowFrame() {
    if (!m_RestoreWindowFlag)
        return;
    const std::filesystem::path &file = m_Document->filePath();
    QRect frame(m_Window->pos(), m_Window->size());
    const auto value = [&file](const char *key) {
        return IntegerValue(GetUserPreference(file, QString::fromLatin1(key)));
    };
    const std::optional<long long> x = value("DocumentDisplayX");
    const std::optional<long long> y = value("DocumentDisplayY");
    if (x)
        frame.moveLeft(int(std::clamp<long long>(*x, -(1 << 15), 1 << 15)));
    if (y)
        frame.moveTop(int(std::clamp<long long>(*y, -(1 << 15), 1 << 15)));
    if (const auto width = value("DocumentDisplayWidth"))
        frame.setWidth(int(std::clamp<long long>(*width, 0, 1 << 15)));
    if (const auto height = value("DocumentDisplayHeight"))
        frame.setHeight(int(std::clamp<long long>(*height, 0, 1 << 15)));
    frame = FrameOnScreen(m_Window, frame);
    // Before the window is first shown, move() places its frame, as pos() reads it at close. Without a
    // place of its own the window manager places the window.
    if (x || y)
        m_Window->move(frame.topLeft());
    m_Window->resize(frame.size());
}

// The saved width, or the default, applies only when the sidebar is shown, and is never below the
// minimum. Clearing the flag afterwards lets SaveSidebarWidth start recording.
void DocumentViewer::RestoreSidebarWidth() {
    if (!m_RestoreWindowFlag)
        return;
    const std::optional<double> width =
        RealValue(GetUserPreference(m_Document->filePath(), QStringLiteral("SidebarWidthName")));
    if (m_SidebarShown) {
        m_Split->setSidebarWidth(
            std::max(DocumentSidebar::kMinimumWidth, int(width.value_or(DocumentSidebar::kDefaultWidth))));
    }
    m_RestoreWindowFlag = false;
}

// Does nothing without a document. The running find is cancelled first. The sidebar state (the
// selected tab's identifier, or kSidebarHidden) is written both as the global default and for this
// file, and the page is saved 1-based.
void DocumentViewer::windowWillClose() {
    if (!m_PageView->hasDocument())
        return;
    m_Sidebar->searchPane()->cancelFind();
    const qlonglong state = m_SidebarShown ? m_Sidebar->selectedTabIdentifier() : kSidebarHidden;
    SetUserDefault(QStringLiteral("DocumentDisplayType"), state);
    // One write of the file's entry, so closing (and quitting) does not wait on a write per key.
    SetUserPreferences(m_Document->filePath(),
                       {{QStringLiteral("PDFPageIndex"), qlonglong(m_PageView->currentPage() + 1)},
                        {QStringLiteral("PDFZoomFactor"), m_PageView->scaleFactor()},
                        {QStringLiteral("PDFDisplayMode"), qlonglong(m_PageView->displayMode())},
                        {QStringLiteral("PDFDisplayAsBook"), m_PageView->displaysAsBook()},
                        {QStringLiteral("PDFDisplayAsPageBreak"), m_PageView->displaysPageBreaks()},
                        {QStringLiteral("DocumentDisplayX"), qlonglong(m_Window->pos().x())},
                        {QStringLiteral("DocumentDisplayY"), qlonglong(m_Window->pos().y())},
                        {QStringLiteral("DocumentDisplayWidth"), qlonglong(m_Window->width())},
                        {QStringLiteral("DocumentDisplayHeight"), qlonglong(m_Window->height())},
                        {QStringLiteral("DocumentDisplayType"), state}});
}
