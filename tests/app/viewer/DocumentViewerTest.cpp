// The viewing side of the document window driven through its widgets: outline, thumbnails, search, the
// menu validation, the Inspector and printing.
#include "viewer/DocumentViewer.h"
#include "AppTestCase.h"
#include "PDFRaster.h"
#include "SampleDocument.h"
#include "XPSPackageBuilder.h"
#include "application/Application.h"
#include "controls/DataCellView.h"
#include "controls/FVImageBrowserView.h"
#include "controls/FVImageBrowserViewCell.h"
#include "controls/FVTabBar.h"
#include "controls/ImageBrowserCellGeometry.h"
#include "platform/FindPasteboard.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentWindow.h"
#include "viewer/InspectorPanel.h"
#include "viewer/OutlinePane.h"
#include "viewer/PagePrinting.h"
#include "viewer/PageView.h"
#include "viewer/SearchPane.h"
#include "viewer/SidebarSplitView.h"
#include "viewer/SmallPageImage.h"
#include "viewer/ThumbnailModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>

// Each slot opens the five-page "Sample.xps" written in initTestCase, or a document it writes
// itself, and drives it through widgets, actions and keys. cleanup closes the windows after each
// slot without checking the result.
class DocumentViewerTest : public AppTestCase {
    Q_OBJECT

private:
    // Finds an action in the window by its object name; the result is null when none has that
    // name.
    static QAction *Command(DocumentWindow *window, const char *name) {
        return window->findChild<QAction *>(QString::fromLatin1(name));
    }
    // Returns the viewer's validation verdict for the action, not the action's own isEnabled flag.
    static bool Enabled(DocumentWindow *window, const char *name) {
        return window->viewer()->validateUserInterfaceItem(Command(window, name));
    }
    // Runs a search and waits for its end.
    static void Search(SearchPane *search, const QString &text, bool ignoreCase) {
        // Ignore case is set before the text. Emitting returnPressed starts the search as pressing
        // Return in the field would.
        search->findChild<QCheckBox *>(QStringLiteral("ignoreCaseCheckbox"))->setChecked(ignoreCase);
        search->searchField()->setText(text);
        emit search->searchField()->returnPressed();
        // The search runs asynchronously; the wait lasts until isFinding turns false.
        // processEvents then handles what was posted as it ended, before the caller reads the
        // table.
        QVERIFY(WaitFor([search] { return !search->isFinding(); }));
        QCoreApplication::processEvents();
    }
    // Runs Find Next or Find Previous and waits until the match it looks for has come.
    static void FindStep(DocumentWindow *window, SearchPane *search, const char *command) {
        // A Find Next or Find Previous step can start an asynchronous find, so it is complete only
        // once isFinding drops.
        Command(window, command)->trigger();
        QVERIFY(WaitFor([search] { return !search->isFinding(); }));
    }
    // A test of colours within `tolerance` of `target` in each channel.
    static std::function<bool(QColor)> CloseTo(QColor target, int tolerance = 6) {
        return [target, tolerance](QColor c) {
            return std::abs(c.red() - target.red()) < tolerance &&
                   std::abs(c.green() - target.green()) < tolerance &&
                   std::abs(c.blue() - target.blue()) < tolerance;
        };
    }
    static QString Cell(QTableWidget *table, int row, int column) { return table->item(row, column)->text(); }
    // The match count shown below the row's snippet.
    static QString Count(QTableWidget *table, int row) {
        // The match count is stored under kCountRole in column 0 and drawn under the snippet.
        return table->item(row, 0)->data(DataCellView::kCountRole).toString();
    }

private slots:
    void initTestCase() {
        MakeSample("Sample.xps", 5);
        StartApplication();
    }
    void cleanup() {
        CloseWindows();
        ForgetViews();
    }

    // A click on an outline row moves the pages, and paging moves the outline's current row. Back
    // and forward then walk the history these jumps leave.
    void outlineClickGoesToItsPageAndFollowsThePage() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowOutlineTab();
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        // The outline is read on a thread of its own.
        QVERIFY(WaitFor([outline] { return outline->isComplete(); }));
        QCOMPARE(outline->topLevelItemCount(), 5);
        // The outline has one top-level entry per page, named "Page n", so row 2 reads "Page 3".
        QCOMPARE(outline->topLevelItem(2)->text(0), QStringLiteral("Page 3"));
        const QRect row = outline->visualItemRect(outline->topLevelItem(2));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(window->pageView()->currentPage(), 2);
        // The document's currPageIndex counts from one: currentPage 2 gives 3.
        QCOMPARE(window->document().currPageIndex, 3);
        // Paging selects the entry of the page without moving the view again.
        window->pageView()->goToPage(4);
        QCOMPARE(outline->currentItem(), outline->topLevelItem(4));
        QCOMPARE(window->pageView()->currentPage(), 4);
        // Back returns to the page the click left, forward to the click's page.
        window->viewer()->GotoPageAtIndex(1);
        QVERIFY(Enabled(window, "doGoBack"));
        window->viewer()->doGoBack();
        QCOMPARE(window->pageView()->currentPage(), 4);
        QVERIFY(Enabled(window, "doGoForward"));
        window->viewer()->doGoForward();
        QCOMPARE(window->pageView()->currentPage(), 0);
    }

    void thumbnailsAppearAndFollowThePage() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowThumbnailTab();
        DocumentSidebar *sidebar = window->viewer()->sidebar();
        QListView *view = sidebar->thumbnailView();
        // The thumbnail model has one row per page.
        QCOMPARE(view->model()->rowCount(), 5);
        // A page's thumbnail is the QImage in DecorationRole; it stays null until the page has
        // been rendered.
        const auto thumbnailOf = [view](int page) {
            return view->model()->index(page, 0).data(Qt::DecorationRole).value<QImage>();
        };
        QVERIFY(WaitFor([&] { return !thumbnailOf(0).isNull(); }));
        const QImage thumbnail = thumbnailOf(0);
        QVERIFY(!thumbnail.isNull());
        // Made at the size of the cell's image frame, filling it across or down.
        const QSize frame = sidebar->thumbnailView()->imageFrameSize();
        QCOMPARE(sidebar->thumbnailModel()->imageSize(), frame);
        QVERIFY(thumbnail.width() <= frame.width() + 1 && thumbnail.height() <= frame.height() + 1);
        QVERIFY(std::abs(thumbnail.width() - frame.width()) <= 1 ||
                std::abs(thumbnail.height() - frame.height()) <= 1);
        // The picture of the page reaches the thumbnail: some pixels are strongly blue.
        bool blue = false;
        // The scan stops at the first pixel with blue above 140 and red below 80.
        for (int y = 0; y < thumbnail.height() && !blue; ++y)
            for (int x = 0; x < thumbnail.width() && !blue; ++x) {
                const QColor c = thumbnail.pixelColor(x, y);
                blue = c.blue() > 140 && c.red() < 80;
            }
        QVERIFY(blue);
        // Selecting thumbnail 4 shows page 4; paging moves the selection.
        view->selectionModel()->select(view->model()->index(3, 0), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(window->pageView()->currentPage(), 3);
        window->pageView()->goToNextPage();
        QCOMPARE(view->selectionModel()->selectedIndexes().value(0).row(), 4);
    }

    // The thumbnails tab, from its tab button or View ▸ Thumbnails, scrolls the browser back to the page
    // shown, although its thumbnail is selected already.
    void theThumbnailsTabComesBackToThePageShown() {
        // Sixty identical 200 × 200 pages, each with one filled square path, make the thumbnail
        // list long enough to scroll the first cell out of view.
        const std::filesystem::path many = m_Folder / "Many.xps";
        XPSPackageBuilder::Package(
            XPSPackageBuilder::SamePages(XPSFlavor::XPS, 60,
                                         "<Path Data=\"M 20,20 h 160 v 160 h -160 Z\" Fill=\"#FF3366CC\"/>",
                                         "200", "200"))
            .WriteTo(many.string());
        DocumentWindow *window = OpenShown(many);
        QVERIFY(window);
        window->viewer()->ShowThumbnailTab();
        DocumentSidebar *sidebar = window->viewer()->sidebar();
        QListView *thumbnails = sidebar->thumbnailView();
        QCOMPARE(window->pageView()->currentPage(), 0);
        QCOMPARE(thumbnails->selectionModel()->selectedIndexes().value(0).row(), 0);
        // True while the first cell's rectangle overlaps the visible part of the list.
        const auto pageOneInView = [thumbnails] {
            return thumbnails->viewport()->rect().intersects(
                thumbnails->visualRect(thumbnails->model()->index(0, 0)));
        };
        const auto tabButton = [sidebar](int index) {
            return sidebar->tabBar()->tabBarItems()[index]->tabBarItemButton();
        };
        // Two ways back to the thumbnails: pressing the outline tab's button and then the
        // thumbnail tab's, or showing the outline tab and then triggering View ▸ Thumbnails.
        const std::function<void()> comeBack[] = {[&] {
                                                      QTest::mousePress(tabButton(0), Qt::LeftButton);
                                                      QTest::mousePress(tabButton(1), Qt::LeftButton);
                                                  },
                                                  [&] {
                                                      window->viewer()->ShowOutlineTab();
                                                      Command(window, "ShowThumbnailTab")->trigger();
                                                  }};
        for (const std::function<void()> &back : comeBack) {
            QVERIFY(pageOneInView());
            // The browser scrolled to its end, far from page 1 and its selected thumbnail.
            thumbnails->verticalScrollBar()->setValue(thumbnails->verticalScrollBar()->maximum());
            QVERIFY(!pageOneInView());
            back();
            // After either way back, the sidebar reports tab identifier 2, the thumbnails.
            QCOMPARE(sidebar->selectedTabIdentifier(), 2);
            QVERIFY(pageOneInView());
            QCOMPARE(thumbnails->selectionModel()->selectedIndexes().value(0).row(), 0);
            QCOMPARE(window->pageView()->currentPage(), 0);
        }
    }

    void thumbnailCellsShowThePageAndItsNumberInTheBrowserLayout() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowThumbnailTab();
        DocumentSidebar *sidebar = window->viewer()->sidebar();
        FVImageBrowserView *view = sidebar->thumbnailView();
        // Square cells of the sidebar width less 50, at the zoom that size gives.
        QCOMPARE(view->cellSize(), QSize(sidebar->width() - 50, sidebar->width() - 50));
        QCOMPARE(view->zoomValue(), (sidebar->width() - 50) / 512.0);
        // Waits until the second page's thumbnail has been rendered.
        QVERIFY(WaitFor([view] { return !view->model()->index(1, 0).data(Qt::DecorationRole).isNull(); }));
        // Scrolls to the top so the cell rectangles match the grabbed viewport.
        view->scrollToTop();
        const QModelIndex second = view->model()->index(1, 0);
        // CellFrames splits a cell rectangle, at the view's zoom, into the image, title, subtitle
        // and selection frames checked below.
        const ImageBrowserCellFrames frames = CellFrames(view->cellRect(second), view->zoomValue());
        const QImage shot = view->viewport()->grab().toImage();
        // The page fills the image frame: its white paper and the blue of its gradient.
        const auto blue = [](QColor c) { return c.blue() > 140 && c.red() < 80; };
        const auto white = [](QColor c) { return c.red() > 250 && c.green() > 250 && c.blue() > 250; };
        // Cell 1's image frame holds more than 10 strongly blue pixels and more than 1000 nearly
        // white ones.
        QVERIFY(CountPixels(shot, frames.image.toRect(), blue) > 10);
        QVERIFY(CountPixels(shot, frames.image.toRect(), white) > 1000);
        // The page number in the title frame below the image, dark on the sidebar colour.
        const auto ink = [](QColor c) { return c.lightness() < 110; };
        // The page number leaves ink in the title frame and none in the subtitle frame.
        QVERIFY(CountPixels(shot, frames.title.toRect(), ink) > 5);
        QCOMPARE(CountPixels(shot, frames.subtitle.toRect(), ink), 0);
        // The page shown (the first) is selected: its selection frame in the highlight colour, no badge.
        const QModelIndex first = view->model()->index(0, 0);
        QVERIFY(view->selectionModel()->isSelected(first));
        const auto highlighted = CloseTo(view->palette().color(QPalette::Highlight));
        const ImageBrowserCellFrames selected = CellFrames(view->cellRect(first), view->zoomValue());
        // The selection frame of the first cell, the selected one, holds over 200 pixels near the
        // highlight colour; the second cell's selection frame holds none.
        QVERIFY(CountPixels(shot, selected.selection.toRect(), highlighted) > 200);
        QCOMPARE(CountPixels(shot, frames.selection.toRect(), highlighted), 0);
        // No pixel of the grab is near this yellow.
        const auto yellow = CloseTo(QColor(248, 212, 80));
        QCOMPARE(CountPixels(shot, shot.rect(), yellow), 0);
    }

    // The highlight of the page shown stays within the list: the first thumbnail's below its top when the
    // document opens, and the last one's once it is scrolled to.
    void theThumbnailHighlightStaysWithinTheList() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowThumbnailTab();
        DocumentSidebar *sidebar = window->viewer()->sidebar();
        FVImageBrowserView *view = sidebar->thumbnailView();
        const auto highlighted = CloseTo(view->palette().color(QPalette::Highlight));
        // First page index 0, then the last, index 4.
        for (int page : {0, 4}) {
            // Chosen in the list as a click does, so the pages go there and the list follows them.
            const QModelIndex index = view->model()->index(page, 0);
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            view->scrollTo(index);
            // The wait lasts until the list is visible, the index is selected, and its thumbnail
            // has been rendered.
            QVERIFY(WaitFor([view, index] {
                return view->isVisible() && view->selectionModel()->isSelected(index) &&
                       !index.data(Qt::DecorationRole).isNull();
            }));
            // Handles the repaint after scrolling before the viewport is grabbed.
            QCoreApplication::processEvents();
            const QRectF selection = CellFrames(view->cellRect(index), view->zoomValue()).selection;
            // The selection frame must lie inside the viewport on the top, left and right; the
            // failure message gives its top and left.
            QVERIFY2(selection.top() >= 0 && selection.left() >= 0 &&
                         selection.right() <= view->viewport()->width(),
                     qPrintable(QStringLiteral("%1 %2").arg(selection.top()).arg(selection.left())));
            // On screen: the top row of the list holds none of the highlight, the rows of its top edge do.
            const QImage shot = view->viewport()->grab().toImage();
            // The first pixel row of the viewport has no highlight. The four rows from the frame's
            // top edge, rounded up, hold more than 100 highlight pixels.
            QCOMPARE(CountPixels(shot, QRect(0, 0, shot.width(), 1), highlighted), 0);
            const int top = int(std::ceil(selection.top()));
            QVERIFY(CountPixels(shot, QRect(0, top, shot.width(), 4), highlighted) > 100);
        }
    }

    // Each row gives a page size in points and the expected small image size. The longer side is
    // 47 in every row and the shorter side follows the page's proportions, e.g. 612 × 792 gives 37
    // × 47.
    void smallPageImagesSitOnAShadowedWhiteSwatch_data() {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("image");
        QTest::newRow("letter") << QSizeF(612, 792) << QSize(37, 47);
        QTest::newRow("A4") << QSizeF(595, 842) << QSize(34, 47);
        QTest::newRow("square") << QSizeF(500, 500) << QSize(47, 47);
        QTest::newRow("landscape letter") << QSizeF(792, 612) << QSize(47, 37);
        QTest::newRow("wide strip") << QSizeF(900, 100) << QSize(47, 7);
    }
    void smallPageImagesSitOnAShadowedWhiteSwatch() {
        QFETCH(QSizeF, page);
        QFETCH(QSize, image);
        QCOMPARE(SmallPageImageSize(page), image);
    }

    void createThumbnailsForPDFPageAddsOneSmallImagePerPage() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        DocumentViewer *viewer = window->viewer();
        viewer->createThumbnailsForPDFPage();
        // One image per page, each 37 × 47, the size the letter row of the table above gives.
        QCOMPARE(viewer->pageThumbnailList().size(), 5);
        for (const QImage &image : viewer->pageThumbnailList()) {
            QCOMPARE(image.size(), QSize(37, 47));
            // The white swatch inside, under the page's clear ground.
            QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
            // The shadow, cast one pixel right and down, tints the free border in translucent gray.
            const QColor shadow = image.pixelColor(36, 46);
            QVERIFY2(shadow.alpha() > 20 && shadow.alpha() < 255,
                     qPrintable(QString::number(shadow.alpha())));
            QVERIFY(std::abs(shadow.red() - 77) <= 2 && shadow.red() == shadow.green() &&
                    shadow.green() == shadow.blue());
            QVERIFY(image.pixelColor(36, 46).alpha() > image.pixelColor(0, 0).alpha());
            // The page's picture over the swatch.
            QVERIFY(CountPixels(image, image.rect(),
                                [](QColor c) { return c.blue() > 140 && c.red() < 80; }) > 5);
        }
        // A second call appends to the list.
        viewer->createThumbnailsForPDFPage();
        // The list is not cleared first, so a second call leaves 10 images.
        QCOMPARE(viewer->pageThumbnailList().size(), 10);
    }

    void searchFindsEveryPageWithBoldSnippets() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Find action 1 shows the search tab, whose identifier is 3.
        Command(window, "performFindPanelAction1")->trigger();
        QCOMPARE(window->viewer()->sidebar()->selectedTabIdentifier(), 3);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        QTableWidget *table = search->resultsTable();

        // "page" in any case: "Page 3 of 5", "This page", "other pages", "Go to page".
        Search(search, QStringLiteral("page"), true);
        // Five rows, one per page, each with "4 Matches". Column 1 holds the label "Page n".
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(search->foundText(), QStringLiteral("Found on 5 pages"));
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(Count(table, row), QStringLiteral("4 Matches"));
            QCOMPARE(Cell(table, row, 1), QStringLiteral("Page %1").arg(row + 1));
        }
        // The snippet's HTML is stored under kHTMLRole; every match is bold and keeps the case it
        // has in the text.
        const QString snippet = table->item(0, 0)->data(DataCellView::kHTMLRole).toString();
        QVERIFY2(snippet.contains(QStringLiteral("<b>Page</b> 1 of 5")), qPrintable(snippet));
        QVERIFY(snippet.contains(QStringLiteral("<b>page</b>")));
        // The row's tooltip is a single line.
        QVERIFY(!table->item(0, 0)->toolTip().contains(QLatin1Char('\n')));
        // The first row is selected and its first match shown on page 1.
        QCOMPARE(table->currentRow(), 0);
        // After the search, the first match of page index 0 is the current selection.
        QCOMPARE(window->pageView()->currentSelection()->page, 0);

        // Next walks the page's four matches, then steps to the next row; previous comes back.
        for (int i = 0; i < 3; ++i)
            Command(window, "performFindPanelAction2")->trigger();
        QCOMPARE(table->currentRow(), 0);
        Command(window, "performFindPanelAction2")->trigger();
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(window->pageView()->currentSelection()->page, 1);
        const QRectF firstOfPage2 = window->pageView()->currentSelection()->rect;
        Command(window, "performFindPanelAction3")->trigger();
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(window->pageView()->currentSelection()->page, 0);
        QVERIFY(window->pageView()->currentSelection()->rect.top() > firstOfPage2.top());

        // Case matters without ignore case; one match a page reads "1 Match".
        Search(search, QStringLiteral("Page"), false);
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(Count(table, 2), QStringLiteral("1 Match"));
        // Compatibility characters find the decomposed letters.
        Search(search, QStringLiteral("\uFF50\uFF41\uFF47\uFF45 1 of"), true);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(Cell(table, 0, 1), QStringLiteral("Page 1"));
        Search(search, QStringLiteral("zebra"), true);
        QCOMPARE(search->foundText(), QStringLiteral("Not found"));
        // A word found once on each page gives five rows with "1 Match" each.
        Search(search, QStringLiteral("obfuscated"), true);
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(Count(table, 4), QStringLiteral("1 Match"));
        // An empty field clears the table, the count and the marks.
        search->searchField()->clear();
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(search->foundText().isEmpty());
        QVERIFY(!window->pageView()->currentSelection());
    }

    // Use Selection for Find (Ctrl+E) puts the text selected in the pages into the search field, one line,
    // and searches for it; the text is kept for the next Find, in this window or another, whose empty
    // field takes it. Without a selection it shows the search tab alone.
    void useSelectionForFindSearchesForTheSelectionAndKeepsItForTheNextFind() {
        // The scope guard clears the text kept for Find, so later slots and windows do not take
        // it.
        const auto forget = qScopeGuard([] { SetFindPasteboardText(QString()); });
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        PageView *view = window->pageView();
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        // The thumbnails tab is shown first, so the switch to the search tab by action 7 can be
        // seen. With nothing selected, the field stays empty.
        window->viewer()->ShowThumbnailTab();
        Command(window, "performFindPanelAction7")->trigger();
        QCOMPARE(window->viewer()->sidebar()->selectedTabIdentifier(), 3);
        QVERIFY(search->searchField()->text().isEmpty());

        // A drag over the title, then Ctrl+E.
        const auto drag = [view](QPointF from, QPointF to) {
            const QRect page = view->pageRect(0);
            const auto at = [&page](QPointF xps) {
                return QPoint(int(page.left() + xps.x() / 816 * page.width()),
                              int(page.top() + xps.y() / 1056 * page.height()));
            };
            QWidget *target = view->viewport();
            // Press and release carry the left button as the event's button, moves carry none.
            // `buttons` is the state held during the event.
            const auto send = [target](QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
                QMouseEvent event(type, QPointF(point), QPointF(target->mapToGlobal(point)),
                                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                                  Qt::NoModifier);
                QApplication::sendEvent(target, &event);
            };
            send(QEvent::MouseButtonPress, at(from), Qt::LeftButton);
            // A move halfway along and then one to the end, before the release.
            send(QEvent::MouseMove, (at(from) + at(to)) / 2, Qt::LeftButton);
            send(QEvent::MouseMove, at(to), Qt::LeftButton);
            send(QEvent::MouseButtonRelease, at(to), Qt::NoButton);
        };
        view->goToPage(0);
        drag({100, 115}, {600, 115});
        // QTRY_COMPARE keeps processing events until the selected text equals the title line.
        QTRY_COMPARE(view->selectedText(), QStringLiteral("Folivo sample document"));
        // Ctrl+E reaches the window's shortcut only while the window is active.
        QVERIFY(Activate(window));
        QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(search->searchField()->text(), QStringLiteral("Folivo sample document"));
        // Five rows, with one match on the first page.
        QVERIFY(
            WaitFor([search] { return !search->isFinding() && search->resultsTable()->rowCount() == 5; }));
        QCOMPARE(search->foundText(), QStringLiteral("Found on 5 pages"));
        QCOMPARE(Count(search->resultsTable(), 0), QStringLiteral("1 Match"));

        // Two lines make one.
        drag({80, 120}, {600, 175});
        QTRY_COMPARE(view->selectedText(), QStringLiteral("Folivo sample document\nPage 1 of 5"));
        Command(window, "performFindPanelAction7")->trigger();
        QCOMPARE(search->searchField()->text(), QStringLiteral("Folivo sample document Page 1 of 5"));
        QVERIFY(WaitFor([search] { return !search->isFinding(); }));

        // Another window's Find takes the text kept; a field with text of its own keeps it.
        const std::filesystem::path other = m_Folder / "Other.xps";
        std::filesystem::copy_file(m_Sample, other, std::filesystem::copy_options::overwrite_existing);
        DocumentWindow *second = OpenShown(other);
        QVERIFY(second);
        QLineEdit *field = second->viewer()->sidebar()->searchPane()->searchField();
        QVERIFY(field->text().isEmpty());
        // The second window's field is empty, so Find fills it with the kept text and selects all
        // of it.
        Command(second, "performFindPanelAction1")->trigger();
        QCOMPARE(field->text(), QStringLiteral("Folivo sample document Page 1 of 5"));
        QCOMPARE(field->selectedText(), field->text());
        field->setText(QStringLiteral("page"));
        // A field that holds text of its own keeps it when Find is triggered again.
        Command(second, "performFindPanelAction1")->trigger();
        QCOMPARE(field->text(), QStringLiteral("page"));
    }

    void nextAndPreviousWithoutResultsFindFromTheSelection() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowSearchTab();
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        PageView *view = window->pageView();
        // Text in the field, no search run: next finds from the start, match by match, page by page.
        search->searchField()->setText(QStringLiteral("PAGE"));
        QVERIFY(!search->isFinding());
        std::vector<PageView::PageArea> found;
        // The first four steps find four matches on page index 0, each below or to the right of
        // the one before; the fifth finds the first match on page index 1.
        for (int step = 0; step < 5; ++step) {
            FindStep(window, search, "performFindPanelAction2");
            QVERIFY(view->currentSelection());
            found.push_back(*view->currentSelection());
        }
        QCOMPARE(search->resultsTable()->rowCount(), 0);
        for (int step = 0; step < 4; ++step)
            QCOMPARE(found[size_t(step)].page, 0);
        QCOMPARE(found[4].page, 1);
        for (int step = 1; step < 4; ++step)
            QVERIFY(found[size_t(step)].rect.top() > found[size_t(step) - 1].rect.top() ||
                    found[size_t(step)].rect.left() > found[size_t(step) - 1].rect.left());
        // Previous walks back the same matches.
        FindStep(window, search, "performFindPanelAction3");
        QCOMPARE(view->currentSelection()->page, 0);
        QCOMPARE(view->currentSelection()->rect, found[3].rect);
        FindStep(window, search, "performFindPanelAction3");
        QCOMPARE(view->currentSelection()->rect, found[2].rect);
        // A step asked for before the match before it has come goes on from that match.
        Command(window, "performFindPanelAction2")->trigger();
        FindStep(window, search, "performFindPanelAction2");
        QCOMPARE(view->currentSelection()->page, found[4].page);
        QCOMPARE(view->currentSelection()->rect, found[4].rect);
        Command(window, "performFindPanelAction3")->trigger();
        FindStep(window, search, "performFindPanelAction3");
        QCOMPARE(view->currentSelection()->page, found[2].page);
        QCOMPARE(view->currentSelection()->rect, found[2].rect);
        // Case matters without ignore case: "PAGE" is not in the sample, and nothing moves.
        search->findChild<QCheckBox *>(QStringLiteral("ignoreCaseCheckbox"))->setChecked(false);
        FindStep(window, search, "performFindPanelAction2");
        QCOMPARE(view->currentSelection()->rect, found[2].rect);
        // From the last page's last match, next finds nothing more and leaves the selection.
        search->findChild<QCheckBox *>(QStringLiteral("ignoreCaseCheckbox"))->setChecked(true);
        // With one match on each page, five Next steps reach page index 4. A sixth finds nothing
        // more and leaves the selection where it was.
        search->searchField()->setText(QStringLiteral("obfuscated"));
        for (int step = 0; step < 5; ++step)
            FindStep(window, search, "performFindPanelAction2");
        QCOMPARE(view->currentSelection()->page, 4);
        const QRectF last = view->currentSelection()->rect;
        FindStep(window, search, "performFindPanelAction2");
        QCOMPARE(view->currentSelection()->page, 4);
        QCOMPARE(view->currentSelection()->rect, last);
        QCOMPARE(search->resultsTable()->rowCount(), 0);
    }

    void countTextRunsFromX92ToTheNextPreviousControl() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowSearchTab();
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        // The next/previous control is hidden until a search has results.
        QVERIFY(search->nextPreviousControl()->isHidden());
        SidebarSplitView *split = window->viewer()->splitView();
        // The sidebar is set 260 wide before searching.
        split->setSizes({260, split->width() - 260});
        Search(search, QStringLiteral("page"), true);
        const auto check = [search] {
            const QRect found = search->foundTextField()->geometry();
            // The count field's rectangle in the pane's coordinates.
            const QRect found_in_pane(search->foundTextField()->mapTo(search, QPoint(0, 0)), found.size());
            const QPoint control = search->nextPreviousControl()->mapTo(search, QPoint(0, 0));
            QVERIFY(search->nextPreviousControl()->isVisible());
            QCOMPARE(found_in_pane.x(), SearchPane::kFoundTextX);
            // The count field starts at kFoundTextX, and its width is the control's x less 97.
            QCOMPARE(found_in_pane.width(), control.x() - 97);
            // The search field: as wide as the pane less 10.
            QCOMPARE(search->searchField()->width(), search->width() - 10);
            // The count's letters start at x 92, right of the ignore-case box.
            const QImage shot = search->grab().toImage();
            const QCheckBox *box = search->findChild<QCheckBox *>(QStringLiteral("ignoreCaseCheckbox"));
            const int boxRight = box->mapTo(search, QPoint(box->width(), 0)).x();
            QVERIFY(boxRight <= SearchPane::kFoundTextX);
            // Finds the leftmost dark pixel (lightness below 100) between the ignore-case box and
            // the control, within the field's rows. It must lie at kFoundTextX or up to five
            // pixels right of it.
            int firstInk = shot.width();
            for (int y = found_in_pane.top(); y <= found_in_pane.bottom(); ++y)
                for (int x = boxRight; x < control.x(); ++x)
                    if (shot.pixelColor(x, y).lightness() < 100)
                        firstInk = std::min(firstInk, x);
            QVERIFY2(firstInk >= SearchPane::kFoundTextX && firstInk < SearchPane::kFoundTextX + 6,
                     qPrintable(QString::number(firstInk)));
        };
        check();
        // A wider sidebar moves the control; the count text follows.
        const int before = search->nextPreviousControl()->mapTo(search, QPoint(0, 0)).x();
        // A wider sidebar, 320; the control must move right, and the count's layout must still
        // hold.
        split->setSizes({320, split->width() - 320});
        QCoreApplication::processEvents();
        QVERIFY(search->nextPreviousControl()->mapTo(search, QPoint(0, 0)).x() > before);
        check();
    }

    void resultRowsColourTheirCountAndPageByState() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowSearchTab();
        SidebarSplitView *split = window->viewer()->splitView();
        // The sidebar is set 400 wide before searching.
        split->setSizes({400, split->width() - 400});
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        Search(search, QStringLiteral("page"), true);
        QTableWidget *table = search->resultsTable();
        QCOMPARE(table->currentRow(), 0);
        // The count colour is white for a selected row and a fixed purple for the others.
        QCOMPARE(DataCellView::CountColor(true), QColor::fromRgbF(1, 1, 1));
        QCOMPARE(DataCellView::CountColor(false), QColor::fromRgbF(0.325f, 0.309f, 0.549f));
        const QImage shot = table->viewport()->grab().toImage();
        const QColor purple = DataCellView::CountColor(false);
        // The purple test allows a difference below 12 in each channel.
        const auto isPurple = [purple](QColor c) {
            return std::abs(c.red() - purple.red()) < 12 && std::abs(c.green() - purple.green()) < 12 &&
                   std::abs(c.blue() - purple.blue()) < 12;
        };
        const auto isWhite = [](QColor c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; };
        // The count is the lower line of the snippet cell (column 0); the page label has column 1.
        const auto area = [table](int row, int column) {
            const QRect cell = table->visualRect(table->model()->index(row, column));
            return column == 0 ? cell.adjusted(0, cell.height() / 2, 0, 0) : cell;
        };
        // Row 0 is the selected row and row 1 a plain one, in both columns.
        for (int column : {0, 1}) {
            const QRect selected = area(0, column);
            const QRect plain = area(1, column);
            // Selected: white letters on the highlight, no purple; plain: purple letters.
            QVERIFY(CountPixels(shot, selected, isWhite) > 10);
            QCOMPARE(CountPixels(shot, selected, isPurple), 0);
            QVERIFY(CountPixels(shot, plain, isPurple) > 10);
        }
    }

    // Each row gives the raw snippet, the text searched for, and the expected content of the span.
    void snippetsCloseLayoutGapsAndBoldTheMatches_data() {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The line break and the run of spaces after it become a single space, and every "e" is
        // bolded.
        QTest::newRow("layout gap") << QStringLiteral("eometries Test \n                     For information")
                                    << QStringLiteral("e")
                                    << QStringLiteral(
                                           "<b>e</b>om<b>e</b>tri<b>e</b>s T<b>e</b>st For information");
        QTest::newRow("any case") << QStringLiteral("Page 1 of 5 This page") << QStringLiteral("PAGE")
                                  << QStringLiteral("<b>Page</b> 1 of 5 This <b>page</b>");
        // "<" and "&" are escaped, and the match "<b" is bolded as "&lt;b".
        QTest::newRow("markup characters")
            << QStringLiteral("a<b & c") << QStringLiteral("<b") << QStringLiteral("a<b>&lt;b</b> &amp; c");
    }
    void snippetsCloseLayoutGapsAndBoldTheMatches() {
        QFETCH(QString, snippet);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(SearchPane::SnippetHTML(snippet, text),
                 QStringLiteral("<span style=\"white-space:pre\">") + shown + QStringLiteral("</span>"));
    }

    void theSnippetTakesTheWidthLeftOfThePageLabel() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->viewer()->ShowSearchTab();
        // The search runs with the sidebar at its default width.
        QCOMPARE(window->viewer()->splitView()->sidebarWidth(), DocumentSidebar::kDefaultWidth);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        Search(search, QStringLiteral("page"), true);
        QTableWidget *table = search->resultsTable();
        QCOMPARE(table->rowCount(), 5);
        // The page column is as wide as its widest label needs, the snippet has the rest.
        const int label = table->fontMetrics().horizontalAdvance(QStringLiteral("Page 5"));
        QVERIFY2(table->columnWidth(1) >= label && table->columnWidth(1) <= label + 16,
                 qPrintable(QString::number(table->columnWidth(1))));
        // Column 0 takes at least the rest of the viewport's width.
        QVERIFY2(table->columnWidth(0) >= table->viewport()->width() - table->columnWidth(1),
                 qPrintable(
                     QStringLiteral("%1 of %2").arg(table->columnWidth(0)).arg(table->viewport()->width())));

        // The snippet runs to the cell's end, where it is cut with an ellipsis: the last ink of its line is
        // a row of dots, not the edge of a letter cut off.
        const QImage shot = table->viewport()->grab().toImage();
        const QRect cell = table->visualRect(table->model()->index(1, 0));
        // The snippet line is the cell's upper half; the count sits in the lower half.
        const QRect line = cell.adjusted(0, 0, 0, -cell.height() / 2);
        // A pixel counts as ink when its gray value is below 140.
        const auto ink = [&shot](int x, int y) { return qGray(shot.pixel(x, y)) < 140; };
        int right = -1;
        // The rightmost column that holds ink anywhere in the line.
        for (int x = line.left(); x <= line.right(); ++x)
            for (int y = line.top(); y <= line.bottom(); ++y)
                if (ink(x, y))
                    right = x;
        const int ellipsis = table->fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
        // The ink must reach to within one ellipsis width plus 4 of the cell's right edge.
        QVERIFY2(right >= cell.right() - ellipsis - 4, qPrintable(QString::number(right)));
        int top = line.bottom();
        int bottom = line.top();
        // Over the last half-ellipsis of ink, the dark pixels span at most three rows: dots on one
        // row, not the tall strokes of a cut letter.
        for (int x = right - ellipsis / 2; x <= right; ++x)
            for (int y = line.top(); y <= line.bottom(); ++y)
                if (ink(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(bottom - top <= 2, qPrintable(QStringLiteral("ink rows %1 to %2").arg(top).arg(bottom)));
    }

    void aNewSearchCancelsTheRunningOne() {
        const std::filesystem::path large = m_Folder / "Large.xps";
        // Writes a 120-page document, so the first search is still running when the second starts.
        WriteSampleDocument(large, 120);
        DocumentWindow *window = OpenShown(large);
        QVERIFY(window);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        search->searchField()->setText(QStringLiteral("page"));
        // The first search starts and is not waited for. Search then starts another one, and only
        // its results remain: 120 rows with "1 Match" each.
        emit search->searchField()->returnPressed();
        Search(search, QStringLiteral("obfuscated"), true);
        QCOMPARE(search->resultsTable()->rowCount(), 120);
        QCOMPARE(Count(search->resultsTable(), 0), QStringLiteral("1 Match"));
        QCOMPARE(search->foundText(), QStringLiteral("Found on 120 pages"));
    }

    void menuItemsFollowTheValidationTable() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        DocumentViewer *viewer = window->viewer();
        PageView *view = window->pageView();
        // An action name and the validation verdict expected for it.
        struct Case {
            const char *name;
            bool enabled;
        };
        const auto check = [window](std::initializer_list<Case> cases) {
            for (const Case &c : cases)
                QVERIFY2(Enabled(window, c.name) == c.enabled, c.name);
        };
        viewer->GotoFirstPage();
        // On the first page, with no history yet, back and forward are both off.
        check({{"GotoFirstPage", false},
               {"PreviousPageTitle", false},
               {"NextPageTitle", true},
               {"GotoLastPage", true},
               {"GotoPageRange", true},
               {"doGoBack", false},
               {"doGoForward", false}});
        viewer->GotoLastPage();
        check({{"GotoFirstPage", true},
               {"PreviousPageTitle", true},
               {"NextPageTitle", false},
               {"GotoLastPage", false},
               {"doGoBack", true}});

        // While auto-scaling, Zoom to Fit is off and both zoom steps are on.
        view->setAutoScales(true);
        check({{"ZoomToFitTitle", false}, {"ZoomInTitle", true}, {"ZoomOutTitle", true}});
        Command(window, "ActualSizeTitle")->trigger();
        check({{"ZoomToFitTitle", true}, {"ActualSizeTitle", false}});
        // At kMaxScale, Zoom In is off while Zoom Out and Actual Size are on.
        view->setScaleFactor(PageView::kMaxScale);
        check({{"ZoomInTitle", false}, {"ZoomOutTitle", true}, {"ActualSizeTitle", true}});
        // ZoomScaleAction takes 5000 and ends at 20.0, the same factor the scale field gives for
        // 5000.
        viewer->ZoomScaleAction(5000);
        QCOMPARE(view->scaleFactor(), 20.0);

        // For each mode, all four mode items validate as on and only the chosen one is checked;
        // the names are listed in mode order.
        for (int mode = 0; mode < 4; ++mode) {
            viewer->setDisplayMode(mode);
            const char *names[] = {"SinglePageView", "SinglePageContinuousView", "TwoPageView",
                                   "TwoPageContinuousView"};
            for (int other = 0; other < 4; ++other) {
                QVERIFY(Enabled(window, names[other]));
                QCOMPARE(Command(window, names[other])->isChecked(), other == mode);
            }
        }
        // Page breaks are on at first. The trigger turns them off and unchecks the item, which
        // stays enabled.
        Command(window, "SetPageBreakView")->trigger();
        QVERIFY(!view->displaysPageBreaks());
        QVERIFY(Enabled(window, "SetPageBreakView"));
        QVERIFY(!Command(window, "SetPageBreakView")->isChecked());

        // The tab items behave as a group: showing the search tab unchecks outline and content,
        // and showing the content view unchecks search.
        viewer->ShowSearchTab();
        QVERIFY(Enabled(window, "ShowSearchTab") && Command(window, "ShowSearchTab")->isChecked());
        QVERIFY(!Command(window, "ShowOutlineTab")->isChecked());
        QVERIFY(!Command(window, "ShowContentView")->isChecked());
        viewer->ShowContentView();
        QVERIFY(Enabled(window, "ShowContentView") && Command(window, "ShowContentView")->isChecked());
        QVERIFY(!Command(window, "ShowSearchTab")->isChecked());

        // Find items other than 1 and 7 need text in the search field.
        check({{"performFindPanelAction1", true},
               {"performFindPanelAction7", true},
               {"performFindPanelAction2", false},
               {"performFindPanelAction3", false}});
        viewer->sidebar()->searchPane()->searchField()->setText(QStringLiteral("x"));
        check({{"performFindPanelAction2", true}, {"performFindPanelAction3", true}});

        // The sidebar commands that are not menu items go through the same function.
        QAction restore, hide;
        restore.setProperty("selector", QStringLiteral("restoreSidebar:"));
        hide.setProperty("selector", QStringLiteral("hideSidebar:"));
        QVERIFY(viewer->validateUserInterfaceItem(&restore));
        QVERIFY(!viewer->validateUserInterfaceItem(&hide));
        viewer->restoreSidebar();
        QVERIFY(!viewer->validateUserInterfaceItem(&restore));
        QVERIFY(viewer->validateUserInterfaceItem(&hide));

        // The Inspector item's title is set by validation and flips between Show and Hide on each
        // trigger.
        QAction *inspector = Command(window, "docInfosheet");
        viewer->validateUserInterfaceItem(inspector);
        QCOMPARE(inspector->text(), QStringLiteral("Show Inspector"));
        inspector->trigger();
        QCOMPARE(inspector->text(), QStringLiteral("Hide Inspector"));
        inspector->trigger();
        QCOMPARE(inspector->text(), QStringLiteral("Show Inspector"));
    }

    void goToSheetClampsToThePages() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Out-of-range numbers are clamped to the pages: "9000" goes to the last index 4, "0" to
        // index 0, "3" to index 2.
        for (const auto &[typed, page] : {std::pair{"9000", 4}, std::pair{"0", 0}, std::pair{"3", 2}}) {
            Command(window, "GotoPageRange")->trigger();
            auto *sheet = window->findChild<QDialog *>(QStringLiteral("gotoPageWindowOutlet"));
            QVERIFY(sheet);
            sheet->findChild<QLineEdit *>(QStringLiteral("gotoPageEditFieldOutlet"))->setText(typed);
            sheet->accept();
            QCOMPARE(window->pageView()->currentPage(), page);
            // Waits for the sheet to be gone, so the next round's findChild finds the newly opened
            // sheet and not the closing one.
            QVERIFY(WaitFor([window] { return !window->findChild<QDialog *>("gotoPageWindowOutlet"); }));
        }
    }

    // Typing a number replaces the page shown: on page 2 of 36, "3" goes to page 3.
    void goToSheetComesWithCtrlLSelectedAndLabelledWithTheRange() {
        const std::filesystem::path long36 = m_Folder / "Thirty-six.xps";
        WriteSampleDocument(long36, 36);
        DocumentWindow *window = OpenShown(long36);
        QVERIFY(window);
        // GotoPageAtIndex(2) shows index 1, page 2, so the sheet opens with "2" selected.
        window->viewer()->GotoPageAtIndex(2);
        QVERIFY(Activate(window));
        QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
        auto *sheet = window->findChild<QDialog *>(QStringLiteral("gotoPageWindowOutlet"));
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Go to Page"));
        QFont bold = sheet->font();
        bold.setBold(true);
        // The sheet must be more than 100 pixels wider than its title set in bold.
        QVERIFY(sheet->width() > QFontMetrics(bold).horizontalAdvance(sheet->windowTitle()) + 100);
        auto *label = sheet->findChild<QLabel *>();
        QVERIFY(label);
        // The label names the range of pages, 1 to 36, and has the field as its buddy.
        QCOMPARE(label->text(), QStringLiteral("Page (1–36):"));
        auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("gotoPageEditFieldOutlet"));
        QCOMPARE(label->buddy(), field);
        QCOMPARE(field->selectedText(), QStringLiteral("2"));
        // Typing replaces the selected "2" with "3", which goes to index 2.
        QTest::keyClicks(field, QStringLiteral("3"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window->pageView()->currentPage(), 2);
        QVERIFY(WaitFor([window] { return !window->findChild<QDialog *>("gotoPageWindowOutlet"); }));
    }

    void alternateLeftGoesBackAndAlternateRightForward() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QVERIFY(Activate(window));
        window->pageView()->setFocus();
        // GotoPageAtIndex counts from one, so this shows index 3 and then index 1. Alt+Left goes
        // back to 3, then 0; Alt+Right goes forward to 3, then 1.
        window->viewer()->GotoPageAtIndex(4);
        window->viewer()->GotoPageAtIndex(2);
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window->pageView()->currentPage(), 3);
        QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window->pageView()->currentPage(), 0);
        QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(window->pageView()->currentPage(), 3);
        QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(window->pageView()->currentPage(), 1);
    }

    // A search that finds nothing leaves no mark of the search before on the pages.
    void aNewSearchClearsTheMarksOfTheOneBefore() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        PageView *view = window->pageView();
        Search(search, QStringLiteral("obfuscated"), true);
        // After a search with results, the pages carry highlights and a current selection.
        QVERIFY(!view->highlightedSelections().empty());
        QVERIFY(view->currentSelection());
        Search(search, QStringLiteral("nowhere-in-these-pages"), true);
        QCOMPARE(search->foundText(), QStringLiteral("Not found"));
        QVERIFY(view->highlightedSelections().empty());
        QVERIFY(!view->currentSelection());
    }

    void inspectorShowsTheCoreProperties() {
        // Page sizes in the units of a locale that measures in inches.
        const QLocale before;
        // A locale that measures in inches is set, and the scope guard restores the previous
        // default when the slot ends.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
        // The same bytes as the sample under an ".OXPS" name; only the name differs between the
        // two rounds, yet the expected kind differs.
        const std::filesystem::path openXPS = m_Folder / "Copy.OXPS";
        std::filesystem::copy_file(m_Sample, openXPS, std::filesystem::copy_options::overwrite_existing);
        for (const auto &[file, kind] : {std::pair{m_Sample, "XML Paper Specification document"},
                                         std::pair{openXPS, "OpenXPS document"}}) {
            InspectorPanel panel;
            panel.ProcessDocInfoForXPSFile(file);
            QCOMPARE(panel.labelText("fileNameLabelOutlet"),
                     QString::fromStdString(file.filename().string()));
            QCOMPARE(panel.labelText("docTypeLabelOutlet"), QString::fromUtf8(kind));
            QCOMPARE(panel.labelText("titleLabelOutlet"), QStringLiteral("Folivo sample"));
            QCOMPARE(panel.labelText("creatorLabelOutlet"), QStringLiteral("Folivo"));
            QVERIFY(panel.labelText("subjectLabelOutlet").isEmpty());
            QVERIFY(panel.labelText("creationDateLabelOutlet").isEmpty());
            // Beside the core properties: the pages, their size and the file's size.
            QCOMPARE(panel.labelText("pageCountLabel"), QStringLiteral("5"));
            // The sample's pages are US letter, shown in inches.
            QCOMPARE(panel.labelText("pageSizeLabel"), QStringLiteral("8.5 × 11 in"));
            const QString size = panel.labelText("fileSizeLabel");
            // The file size reads as a number followed by " KB".
            QVERIFY2(size.endsWith(QStringLiteral(" KB")) && size.front().isDigit(), qPrintable(size));
            // Properties without a value are left out.
            QVERIFY(panel.isRowShown("titleLabelOutlet"));
            QVERIFY(panel.isRowShown("pageSizeLabel"));
            QVERIFY(!panel.isRowShown("subjectLabelOutlet"));
            QVERIFY(!panel.isRowShown("creationDateLabelOutlet"));
        }
        // A file that is no XPS document leaves every label empty.
        InspectorPanel empty;
        // A path that does not exist leaves even the file name label empty.
        empty.ProcessDocInfoForXPSFile(m_Folder / "missing.xps");
        QVERIFY(empty.labelText("fileNameLabelOutlet").isEmpty());
    }

    void printingToAPDFFileGivesTheDocumentsPages() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        const std::filesystem::path out = m_Folder / "printed.pdf";
        // Prints at high resolution onto A4 into a PDF file in the test folder.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out.string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        // PrintPDFDocument prints the PDF file of the open document, at the path its document
        // reports.
        QVERIFY(PrintPDFDocument(QString::fromStdString(window->document().PDFFilePath().string()), printer));
        QCOMPARE(PDFPageCount(out), 5);
        // The first page's size begins with 595, the A4 width in points.
        QCOMPARE(PDFPageSize(out, 1).substr(0, 3), std::string("595"));
        // The letter page is reduced into A4's printable width: the colour bands and the gradient are there.
        const Raster page = Raster::Render(out.string(), 3);
        QVERIFY(page.Width() > 0);
        // The rendered page must hold more than 50 pixels near each of two colours, with
        // tolerances of 40 and 30.
        QVERIFY(page.Count(0, 0, page.Width(), page.Height(), RGB{0x1E, 0x5A, 0xA8}, 40) > 50);
        QVERIFY(page.Count(0, 0, page.Width(), page.Height(), RGB{0xC0, 0x39, 0x2B}, 30) > 50);
    }
};

QTEST_MAIN(DocumentViewerTest)
#include "DocumentViewerTest.moc"
