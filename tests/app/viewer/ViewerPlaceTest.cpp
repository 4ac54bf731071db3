// Keeping one's place in a long document: the sidebar keeps one width on every tab, a change of sidebar
// width, window size or zoom keeps the page and the point of it shown, and the search steps show the match
// they select, with its page in the page field; a word that is not there is said to be missing.
#include "AppTestCase.h"
#include "SampleDocument.h"
#include "application/Application.h"
#include "controls/SegmentedControl.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentToolbar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"
#include "viewer/SearchPane.h"
#include "viewer/SidebarSplitView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <functional>

class ViewerPlaceTest : public AppTestCase {
    Q_OBJECT

private:
    static void Search(SearchPane *search, const QString &text) {
        search->findChild<QCheckBox *>(QStringLiteral("ignoreCaseCheckbox"))->setChecked(true);
        search->searchField()->setText(text);
        emit search->searchField()->returnPressed();
        QVERIFY(WaitFor([search] { return !search->isFinding(); }));
        QCoreApplication::processEvents();
    }
    // Where the reading line, a third down the view, crosses the page: a fraction of the page's height.
    static double Place(PageView *view, int page) {
        const QRect rect = view->pageRect(page);
        return double(view->viewport()->height() / 3 - rect.top()) / rect.height();
    }
    // The page number the go-to control's page segment shows.
    static QString PageField(DocumentWindow *window) {
        return window->toolbar()->gotoControl()->segmentAction(2)->text();
    }

private slots:
    void initTestCase() {
        MakeSample("Long.xps", 36);
        StartApplication();
    }
    void init() { ForgetViews(); }
    void cleanup() { QVERIFY(CloseWindows()); }

    void theSidebarKeepsOneWidthOnEveryTab() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        DocumentViewer *viewer = window->viewer();
        SidebarSplitView *split = viewer->splitView();
        const auto tabs = {&DocumentViewer::ShowSearchTab, &DocumentViewer::ShowOutlineTab,
                           &DocumentViewer::ShowThumbnailTab, &DocumentViewer::ShowSearchTab};
        const auto sameOnEveryTab = [&](int width) {
            for (void (DocumentViewer::*show)() : tabs) {
                (viewer->*show)();
                QCoreApplication::processEvents();
                QCOMPARE(split->sidebarWidth(), width);
            }
        };
        const int width = split->sidebarWidth();
        QVERIFY(width >= DocumentSidebar::kMinimumWidth && width <= split->width() / 2);
        sameOnEveryTab(width);
        // After the window changed size, and after the sidebar was hidden and shown again.
        window->resize(window->width() - 250, window->height());
        QCoreApplication::processEvents();
        const int resized = split->sidebarWidth();
        sameOnEveryTab(resized);
        viewer->ShowContentView();
        viewer->ShowOutlineTab();
        QCoreApplication::processEvents();
        QCOMPARE(split->sidebarWidth(), resized);
    }

    void changesOfWidthOrZoomKeepThePageAndThePointShown() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        PageView *view = window->pageView();
        view->goToPage(19);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 150);
        QCoreApplication::processEvents();
        QCOMPARE(view->currentPage(), 19);
        const double place = Place(view, 19);
        QVERIFY(place > 0.05 && place < 0.95);
        SidebarSplitView *split = window->viewer()->splitView();
        const std::pair<const char *, std::function<void()>> changes[] = {
            {"a wider sidebar", [split] { split->setSidebarWidth(split->sidebarWidth() + 120); }},
            {"Find",
             [window] {
                 window->findChild<QAction *>(QStringLiteral("performFindPanelAction1"))->trigger();
             }},
            {"a narrower window", [window] { window->resize(window->width() - 120, window->height()); }},
            {"zoom in", [window] { window->findChild<QAction *>(QStringLiteral("ZoomInTitle"))->trigger(); }},
            {"zoom to fit",
             [window] { window->findChild<QAction *>(QStringLiteral("ZoomToFitTitle"))->trigger(); }},
        };
        for (const auto &[name, change] : changes) {
            change();
            QCoreApplication::processEvents();
            QVERIFY2(view->currentPage() == 19, name);
            QVERIFY2(std::abs(Place(view, 19) - place) < 0.01, name);
            QVERIFY2(PageField(window) == QStringLiteral("20"), name);
            QVERIFY2(window->windowTitle().endsWith(QStringLiteral("(page 20 of 36)")), name);
        }
    }

    void findNextShowsTheMatchAndItsPage() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        PageView *view = window->pageView();
        window->viewer()->ShowSearchTab();
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        Search(search, QStringLiteral("sample document"));
        QCOMPARE(search->resultsTable()->rowCount(), 36);
        // The count is read whole.
        QLabel *found = search->foundTextField();
        QCOMPARE(found->text(), QStringLiteral("Found on 36 pages"));
        QVERIFY(found->width() >= found->fontMetrics().horizontalAdvance(found->text()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const auto shows = [&](int page) {
            QCoreApplication::processEvents();
            QCOMPARE(view->currentPage(), page);
            QCOMPARE(PageField(window), QString::number(page + 1));
            QVERIFY(view->currentSelection() && view->currentSelection()->page == page);
            const QRect match = view->pageRect(page);
            QVERIFY(view->viewport()->rect().intersects(match));
        };
        // Find Next, F3 and Ctrl+G go on to the next page's match; Shift+Ctrl+G comes back.
        window->findChild<QAction *>(QStringLiteral("performFindPanelAction2"))->trigger();
        shows(1);
        QTest::keyClick(window, Qt::Key_F3);
        shows(2);
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        shows(3);
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        shows(2);
    }

    void aWordThatIsNotThereIsSaidToBeMissing() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowSearchTab();
        // The narrowest sidebar.
        window->viewer()->splitView()->setSidebarWidth(DocumentSidebar::kMinimumWidth);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        Search(search, QStringLiteral("zebra"));
        QCOMPARE(search->resultsTable()->rowCount(), 0);
        // A label in the pane says so, whole and in view.
        const QRect pane = search->rect();
        bool said = false;
        for (QLabel *label : search->findChildren<QLabel *>()) {
            const QRect shown(label->mapTo(search, QPoint(0, 0)), label->size());
            const bool whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                 : label->width() >= label->sizeHint().width();
            said = said || (label->isVisible() && whole && pane.contains(shown) &&
                            (label->text().contains(QStringLiteral("zebra")) ||
                             label->text().contains(QStringLiteral("Not found"))));
        }
        QVERIFY(said);
        // A new search that finds the word takes the message away.
        Search(search, QStringLiteral("sample"));
        QVERIFY(search->resultsTable()->rowCount() > 0);
        for (QLabel *label : search->findChildren<QLabel *>())
            QVERIFY(!label->isVisible() || !label->text().contains(QStringLiteral("zebra")));
    }
};

QTEST_MAIN(ViewerPlaceTest)
#include "ViewerPlaceTest.moc"
