// The viewing side of the document window driven through its widgets: outline, thumbnails, search, the
// menu validation, the Inspector and printing.
#include "DocumentViewer.h"
#include "AppFixtures.h"
#include "Application.h"
#include "DocumentSidebar.h"
#include "DocumentWindow.h"
#include "FVTabBar.h"
#include "InspectorPanel.h"
#include "OutlinePane.h"
#include "PDFRaster.h"
#include "PagePrinting.h"
#include "PageView.h"
#include "SampleDocument.h"
#include "SearchPane.h"
#include "SnippetDelegate.h"
#include "ThumbnailModel.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPrinter>
#include <QTableWidget>
#include <QtTest>

class DocumentViewerTest : public QObject {
    Q_OBJECT

private:
    ScratchFolder m_Folder;
    std::unique_ptr<PrivateDataHome> m_Home;
    std::unique_ptr<Application> m_Application;
    std::filesystem::path m_Sample;

    static QAction *Command(DocumentWindow *window, const char *name) {
        return window->findChild<QAction *>(QString::fromLatin1(name));
    }
    static bool Enabled(DocumentWindow *window, const char *name) {
        return window->viewer()->validateUserInterfaceItem(Command(window, name));
    }
    // Runs a search and waits for its end.
    static void Search(SearchPane *search, const QString &text, bool ignoreCase) {
        search->findChild<QCheckBox *>(QStringLiteral("ignoreCaseCheckbox"))->setChecked(ignoreCase);
        search->searchField()->setText(text);
        emit search->searchField()->returnPressed();
        QVERIFY(WaitFor([search] { return !search->isFinding(); }));
        QCoreApplication::processEvents();
    }
    static QString Cell(QTableWidget *table, int row, int column) { return table->item(row, column)->text(); }

private slots:
    void initTestCase() {
        m_Sample = m_Folder / "Sample.xps";
        WriteSampleDocument(m_Sample, 5);
        m_Home = std::make_unique<PrivateDataHome>();
        m_Application = std::make_unique<Application>();
    }
    void cleanup() {
        CloseAllWindows(*m_Application);
        std::filesystem::remove(m_Home->DefaultsFile());
    }

    void outlineClickGoesToItsPageAndFollowsThePage() {
        DocumentWindow *window = OpenShown(*m_Application, m_Sample);
        QVERIFY(window);
        window->viewer()->ShowOutlineTab();
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        QCOMPARE(outline->topLevelItemCount(), 5);
        QCOMPARE(outline->topLevelItem(2)->text(0), QStringLiteral("Page 3"));
        const QRect row = outline->visualItemRect(outline->topLevelItem(2));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(window->pageView()->currentPage(), 2);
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
        DocumentWindow *window = OpenShown(*m_Application, m_Sample);
        QVERIFY(window);
        window->viewer()->ShowThumbnailTab();
        DocumentSidebar *sidebar = window->viewer()->sidebar();
        QListView *view = sidebar->thumbnailView();
        QCOMPARE(view->model()->rowCount(), 5);
        const auto thumbnailOf = [view](int page) {
            return view->model()->index(page, 0).data(Qt::DecorationRole).value<QImage>();
        };
        QVERIFY(WaitFor([&] { return !thumbnailOf(0).isNull(); }));
        const QImage thumbnail = thumbnailOf(0);
        QVERIFY(!thumbnail.isNull());
        QCOMPARE(std::max(thumbnail.width(), thumbnail.height()), sidebar->thumbnailModel()->cellSize());
        // The picture of the page reaches the thumbnail: some pixels are strongly blue.
        bool blue = false;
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

    void searchFindsEveryPageWithBoldSnippets() {
        DocumentWindow *window = OpenShown(*m_Application, m_Sample);
        QVERIFY(window);
        Command(window, "performFindPanelAction1")->trigger();
        QCOMPARE(window->viewer()->sidebar()->selectedTabIdentifier(), 3);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        QTableWidget *table = search->resultsTable();

        // "page" in any case: "Page 3 of 5", "This page", "other pages", "Go to page".
        Search(search, QStringLiteral("page"), true);
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(search->foundText(), QStringLiteral("Found on 5 pages"));
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(Cell(table, row, 1), QStringLiteral("4 Matches"));
            QCOMPARE(Cell(table, row, 2), QStringLiteral("Page %1").arg(row + 1));
        }
        const QString snippet = table->item(0, 0)->data(SnippetDelegate::kHTMLRole).toString();
        QVERIFY2(snippet.contains(QStringLiteral("<b>Page</b> 1 of 5")), qPrintable(snippet));
        QVERIFY(snippet.contains(QStringLiteral("<b>page</b>")));
        QVERIFY(!table->item(0, 0)->toolTip().contains(QLatin1Char('\n')));
        // The first row is selected and its first match shown on page 1.
        QCOMPARE(table->currentRow(), 0);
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
        QCOMPARE(Cell(table, 2, 1), QStringLiteral("1 Match"));
        // Compatibility characters find the decomposed letters.
        Search(search, QStringLiteral("\uFF50\uFF41\uFF47\uFF45 1 of"), true);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(Cell(table, 0, 2), QStringLiteral("Page 1"));
        Search(search, QStringLiteral("zebra"), true);
        QCOMPARE(search->foundText(), QStringLiteral("Not found"));
        Search(search, QStringLiteral("obfuscated"), true);
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(Cell(table, 4, 1), QStringLiteral("1 Match"));
        // An empty field clears the table, the count and the marks.
        search->searchField()->clear();
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(search->foundText().isEmpty());
        QVERIFY(!window->pageView()->currentSelection());
    }

    void aNewSearchCancelsTheRunningOne() {
        const std::filesystem::path large = m_Folder / "Large.xps";
        WriteSampleDocument(large, 120);
        DocumentWindow *window = OpenShown(*m_Application, large);
        QVERIFY(window);
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        search->searchField()->setText(QStringLiteral("page"));
        emit search->searchField()->returnPressed();
        Search(search, QStringLiteral("obfuscated"), true);
        QCOMPARE(search->resultsTable()->rowCount(), 120);
        QCOMPARE(search->resultsTable()->item(0, 1)->text(), QStringLiteral("1 Match"));
        QCOMPARE(search->foundText(), QStringLiteral("Found on 120 pages"));
    }

    void menuItemsFollowTheValidationTable() {
        DocumentWindow *window = OpenShown(*m_Application, m_Sample);
        QVERIFY(window);
        DocumentViewer *viewer = window->viewer();
        PageView *view = window->pageView();
        struct Case {
            const char *name;
            bool enabled;
        };
        const auto check = [window](std::initializer_list<Case> cases) {
            for (const Case &c : cases)
                QVERIFY2(Enabled(window, c.name) == c.enabled, c.name);
        };
        viewer->GotoFirstPage();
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

        view->setAutoScales(true);
        check({{"ZoomToFitTitle", false}, {"ZoomInTitle", true}, {"ZoomOutTitle", true}});
        Command(window, "ActualSizeTitle")->trigger();
        check({{"ZoomToFitTitle", true}, {"ActualSizeTitle", false}});
        view->setScaleFactor(PageView::kMaxScale);
        check({{"ZoomInTitle", false}, {"ZoomOutTitle", true}, {"ActualSizeTitle", true}});
        viewer->ZoomScaleAction(5000);
        QCOMPARE(view->scaleFactor(), 20.0);

        for (int mode = 0; mode < 4; ++mode) {
            viewer->setDisplayMode(mode);
            const char *names[] = {"SinglePageView", "SinglePageContinuousView", "TwoPageView",
                                   "TwoPageContinuousView"};
            for (int other = 0; other < 4; ++other) {
                QVERIFY(Enabled(window, names[other]));
                QCOMPARE(Command(window, names[other])->isChecked(), other == mode);
            }
        }
        Command(window, "SetPageBreakView")->trigger();
        QVERIFY(!view->displaysPageBreaks());
        QVERIFY(Enabled(window, "SetPageBreakView"));
        QVERIFY(!Command(window, "SetPageBreakView")->isChecked());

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

        QAction *inspector = Command(window, "docInfosheet");
        viewer->validateUserInterfaceItem(inspector);
        QCOMPARE(inspector->text(), QStringLiteral("Show Inspector"));
        inspector->trigger();
        QCOMPARE(inspector->text(), QStringLiteral("Hide Inspector"));
        inspector->trigger();
        QCOMPARE(inspector->text(), QStringLiteral("Show Inspector"));
    }

    void goToSheetClampsToThePages() {
        DocumentWindow *window = OpenShown(*m_Application, m_Sample);
        QVERIFY(window);
        for (const auto &[typed, page] : {std::pair{"9000", 4}, std::pair{"0", 0}, std::pair{"3", 2}}) {
            Command(window, "GotoPageRange")->trigger();
            auto *sheet = window->findChild<QDialog *>(QStringLiteral("gotoPageWindowOutlet"));
            QVERIFY(sheet);
            sheet->findChild<QLineEdit *>(QStringLiteral("gotoPageEditFieldOutlet"))->setText(typed);
            sheet->accept();
            QCOMPARE(window->pageView()->currentPage(), page);
            QVERIFY(WaitFor([window] { return !window->findChild<QDialog *>("gotoPageWindowOutlet"); }));
        }
    }

    void inspectorShowsTheCoreProperties() {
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
        }
        // A file that is no XPS document leaves every label empty.
        InspectorPanel empty;
        empty.ProcessDocInfoForXPSFile(m_Folder / "missing.xps");
        QVERIFY(empty.labelText("fileNameLabelOutlet").isEmpty());
    }

    void printingToAPDFFileGivesTheDocumentsPages() {
        DocumentWindow *window = OpenShown(*m_Application, m_Sample);
        QVERIFY(window);
        const std::filesystem::path out = m_Folder / "printed.pdf";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(out.string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        QVERIFY(PrintPDFDocument(QString::fromStdString(window->document().PDFFilePath().string()), printer));
        QCOMPARE(PDFPageCount(out), 5);
        QCOMPARE(PDFPageSize(out, 1).substr(0, 3), std::string("595"));
        // The letter page is reduced into A4's printable width: the colour bands and the gradient are there.
        const Raster page = Raster::Render(out.string(), 3);
        QVERIFY(page.Width() > 0);
        QVERIFY(page.Count(0, 0, page.Width(), page.Height(), RGB{0x1E, 0x5A, 0xA8}, 40) > 50);
        QVERIFY(page.Count(0, 0, page.Width(), page.Height(), RGB{0xC0, 0x39, 0x2B}, 30) > 50);
    }
};

QTEST_MAIN(DocumentViewerTest)
#include "DocumentViewerTest.moc"
