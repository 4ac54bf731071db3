// The threads that read a PDF for the viewer are never waited for on the main thread: a thread stopped while
// busy ends on its own and reaches its owner no more, and the page view, the thumbnails, the outline and the
// search (Find Next too), given another PDF or closed while their reader is stuck opening a PDF (a disk that
// stopped answering), come back at once and go on with the next PDF. Without a thread for the reaper, a
// stopped thread is waited for where it is stopped.
#include "viewer/WorkerThread.h"
#include "AppFixtures.h"
#include "HostileFiles.h"
#include "ScratchFolder.h"
#include "ThreadStartFailures.h"
#include "platform/DrawingThreads.h"
#include "viewer/OpenedPDF.h"
#include "viewer/OutlinePane.h"
#include "viewer/PageLayout.h"
#include "viewer/PageView.h"
#include "viewer/SearchPane.h"
#include "viewer/TextSearch.h"
#include "viewer/ThumbnailModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Long enough that a main thread waiting for a stuck reader is seen to have waited for its release.
constexpr std::chrono::seconds kStuckFor(15);

// More pages than the view reads the sizes of at once, so the rest are read on a thread of their own; each
// page a square, the word "Needle" and an outline entry.
constexpr int kPages = PageView::kPageSizesReadAtOnce + 20;

// The pages past those read at once are 200 x 200 too, or `laterBox`.
std::string PagesPDF(const std::string &laterBox = "0 0 200 200") {
    std::vector<std::string> objects = PageTreePDFObjects(kPages, 3);
    for (int page = 0; page < kPages; ++page) {
        const std::string box = page < PageView::kPageSizesReadAtOnce ? "0 0 200 200" : laterBox;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents " +
                          std::to_string(4 + 2 * page) + " 0 R /Resources << /Font << /F1 " +
                          std::to_string(3 + 2 * kPages) + " 0 R >> >> >>");
        objects.push_back(
            PDFStreamText("", "0 0 0 rg 20 20 80 80 re f BT /F1 12 Tf 20 150 Td (Needle) Tj ET"));
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int outlines = int(objects.size()) + 1;
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines " + std::to_string(outlines) + " 0 R >>";
    objects.push_back("<< /Type /Outlines /First " + std::to_string(outlines + 1) + " 0 R /Last " +
                      std::to_string(outlines + 1) + " 0 R /Count 1 >>");
    objects.push_back("<< /Title (Only entry) /Parent " + std::to_string(outlines) +
                      " 0 R /Dest [3 0 R /Fit] >>");
    return PDFFile(objects);
}

// What is done with a part of the window once its reader is stuck.
enum class Then { AnotherPDF, NoPDF, Gone };

void AddThenRows() {
    QTest::addColumn<Then>("then");
    QTest::newRow("given another PDF") << Then::AnotherPDF;
    QTest::newRow("given no PDF") << Then::NoPDF;
    QTest::newRow("closed") << Then::Gone;
}

} // namespace

Q_DECLARE_METATYPE(Then)

class WorkerThreadTest : public QObject {
    Q_OBJECT

private:
    ScratchFolder m_Folder;
    QString m_PDF;
    // Its later pages 300 x 100.
    QString m_WidePDF;
    int m_Stuck = 0;

    std::unique_ptr<StuckFile> Stuck() {
        return std::make_unique<StuckFile>(m_Folder.Path() / ("stuck " + std::to_string(++m_Stuck) + ".pdf"),
                                           kStuckFor);
    }
    // A page view in the window showing the PDF opened elsewhere; its readers open theirs by the path, which
    // is the stuck file's. Null when it is not shown.
    PageView *StuckPageView(QMainWindow &window, const StuckFile &stuck) {
        PageView *view = ShownPageView(window, kSinglePageContinuous);
        std::unique_ptr<OpenedPDF> opened = PageView::OpenDocument(m_PDF);
        if (!view || !opened)
            return nullptr;
        opened->path = stuck.PathText();
        return view->setDocument(std::move(opened)) ? view : nullptr;
    }

private slots:
    void initTestCase() {
        m_PDF = QString::fromStdString(m_Folder.File("pages.pdf"));
        std::ofstream(m_PDF.toStdString(), std::ios::binary) << PagesPDF();
        m_WidePDF = QString::fromStdString(m_Folder.File("wide.pdf"));
        std::ofstream(m_WidePDF.toStdString(), std::ios::binary) << PagesPDF("0 0 300 100");
    }

    // The first test, while the reaper has no thread yet: the system refuses it one, so the thread stopped
    // is joined in Stop, which returns once it has ended.
    void withoutAThreadForTheReaperAStoppedThreadIsJoinedWhereItIsStopped() {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        const ThreadStartFailures refusals(1);
        WorkerThread thread;
        thread.Start([ended](WorkerThread::Link &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ended->store(true);
        });
        thread.Stop();
        QCOMPARE(refusals.Refused(), 1);
        QVERIFY(ended->load());
    }

    // Without any thread to be had, a page view still draws its pages, between events, rather than ending
    // the program or waiting for a thread; painting, whose pool was given its thread beforehand as under a
    // limit on the user's processes, asks for none.
    void withoutThreadsThePagesAreStillDrawn() {
        QVERIFY(PrepareDrawingThreads(true));
        QMainWindow window;
        PageView *view = ShownPageView(window, kSinglePage);
        QVERIFY(view);
        QSignalSpy drawn(view, &PageView::pageDrawn);
        const ThreadStartFailures refusals(0);
        QVERIFY(view->setDocument(m_PDF));
        QTRY_VERIFY_WITH_TIMEOUT(drawn.contains({0}), 20000);
        QVERIFY(!view->pageFailed(0));
        view->goToPage(2);
        QTRY_VERIFY_WITH_TIMEOUT(drawn.contains({2}), 20000);
        // The page's black square is there.
        const QImage shown = view->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                dark += qGray(shown.pixel(x, y)) < 40;
        QVERIFY2(dark > 1000, qPrintable(QString::number(dark)));
        QVERIFY(refusals.Refused() >= 1);
        WorkerThread thread;
        QVERIFY(!thread.Start([](WorkerThread::Link &) {}));
    }

    // Without a thread, the sizes of the pages past those read at once are read between events, and the
    // pages take them.
    void withoutAThreadTheLaterPageSizesAreReadBetweenEvents() {
        QVERIFY(PrepareDrawingThreads(true));
        QMainWindow window;
        PageView *view = ShownPageView(window, kSinglePageContinuous);
        QVERIFY(view);
        const ThreadStartFailures refusals(0);
        QVERIFY(view->setDocument(m_WidePDF));
        QCOMPARE(view->pageSizesRead(), PageView::kPageSizesReadAtOnce);
        QTRY_COMPARE_WITH_TIMEOUT(view->pageSizesRead(), kPages, 20000);
        QCOMPARE(view->pageSizes().front(), QSizeF(200, 200));
        QCOMPARE(view->pageSizes()[PageView::kPageSizesReadAtOnce], QSizeF(300, 100));
        QCOMPARE(view->pageSizes().back(), QSizeF(300, 100));
        const QRect last = view->pageRect(kPages - 1);
        // Drawn three times as wide as high, give or take the rounding of its pixels.
        QVERIFY2(std::abs(double(last.width()) / last.height() - 3.0) < 0.1,
                 qPrintable(QStringLiteral("%1 x %2").arg(last.width()).arg(last.height())));
        QVERIFY(refusals.Refused() >= 1);
    }

    // Without a thread, a search and Find Next say in the search tab that they could not start, leaving the
    // selection; once the system grants a thread, the next search runs.
    void withoutAThreadTheSearchSaysItCouldNotStart() {
        QVERIFY(PrepareDrawingThreads(true));
        QMainWindow window;
        PageView *view = ShownPageView(window, kSinglePageContinuous);
        QVERIFY(view && view->setDocument(m_PDF));
        const QString said = QStringLiteral(
            "The search for “Needle” could not start: the system refused the viewer another thread (too many "
            "processes are running for your account). Close some programs or windows and search again.");
        auto refusals = std::make_unique<ThreadStartFailures>(0);
        SearchPane pane(view);
        pane.show();
        pane.setDocument(m_PDF);
        pane.searchField()->setText(QStringLiteral("Needle"));
        pane.doSearch();
        QTRY_VERIFY(pane.notFoundMessage()->isVisible());
        QCOMPARE(pane.notFoundMessage()->text(), said);
        QCOMPARE(pane.foundText(), QStringLiteral("Not searched"));
        QVERIFY(!pane.isFinding());
        QCOMPARE(pane.resultsTable()->rowCount(), 0);

        pane.cancelFind();
        pane.notFoundMessage()->hide();
        const PageView::PageArea selected{1, QRectF(20, 30, 40, 10)};
        view->setCurrentSelection(selected);
        pane.findNext();
        QTRY_VERIFY(pane.notFoundMessage()->isVisible());
        QCOMPARE(pane.notFoundMessage()->text(), said);
        QVERIFY(!pane.isFinding());
        QVERIFY(view->currentSelection() && view->currentSelection()->rect == selected.rect);
        QVERIFY(refusals->Refused() >= 2);

        refusals.reset();
        pane.doSearch();
        QTRY_COMPARE_WITH_TIMEOUT(pane.resultsTable()->rowCount(), kPages, 30000);
        QTRY_VERIFY(!pane.isFinding());
        QVERIFY(!pane.notFoundMessage()->isVisible());
        QCOMPARE(pane.foundText(), QStringLiteral("Found on %1 pages").arg(kPages));
    }

    // Without a thread, the outline tab says its entries could not be read; shown again once the system
    // grants a thread, it shows them.
    void withoutAThreadTheOutlineSaysItCouldNotBeRead() {
        QWidget tab;
        auto *pane = new OutlinePane(&tab);
        tab.show();
        {
            const ThreadStartFailures refusals(0);
            pane->setDocument(m_PDF);
            QVERIFY(refusals.Refused() >= 1);
            // Shown again while the system still refuses, it says so still.
            pane->hide();
            pane->show();
            QVERIFY(refusals.Refused() >= 2);
        }
        QVERIFY(pane->notReadMessage()->isVisible());
        QCOMPARE(pane->notReadMessage()->text(),
                 QStringLiteral("The outline could not be read: the system refused the viewer another thread (too "
                                "many processes are running for your account). Close some programs or windows, "
                                "then show this tab again."));
        QCOMPARE(pane->topLevelItemCount(), 0);
        QVERIFY(pane->isComplete());

        pane->hide();
        pane->show();
        QVERIFY(!pane->notReadMessage()->isVisible());
        QVERIFY(WaitFor([pane] { return pane->isComplete(); }));
        QCOMPARE(pane->topLevelItemCount(), 1);
        QCOMPARE(pane->topLevelItem(0)->text(0), QStringLiteral("Only entry"));
    }

    // Stopped while it waits, the thread is not waited for; once it goes on, its steps to the owner do not
    // run, while a step under way when the owner stops it ends first.
    void aStoppedThreadIsNotWaitedForAndReachesItsOwnerNoMore() {
        // Shared with the thread, which may outlive the test when it fails.
        struct Gate {
            std::mutex lock;
            std::condition_variable changed;
            bool inStep = false, stepMayEnd = false, goOn = false;
            int stepsRun = 0;
            bool ended = false;
        };
        auto gate = std::make_shared<Gate>();
        const auto wait = [&gate](auto condition) {
            std::unique_lock<std::mutex> guard(gate->lock);
            return gate->changed.wait_for(guard, std::chrono::seconds(30), condition);
        };
        const auto set = [&gate](bool Gate::*flag) {
            std::lock_guard<std::mutex> guard(gate->lock);
            (*gate).*flag = true;
            gate->changed.notify_all();
        };
        {
            WorkerThread thread;
            thread.Start([gate](WorkerThread::Link &link) {
                const auto step = [&gate] {
                    std::unique_lock<std::mutex> guard(gate->lock);
                    gate->inStep = true;
                    gate->changed.notify_all();
                    gate->changed.wait(guard, [&gate] { return gate->stepMayEnd; });
                    ++gate->stepsRun;
                };
                link.ToOwner(step);
                {
                    std::unique_lock<std::mutex> guard(gate->lock);
                    gate->changed.wait(guard, [&gate] { return gate->goOn; });
                }
                link.ToOwner(step);
                std::lock_guard<std::mutex> guard(gate->lock);
                gate->ended = true;
                gate->changed.notify_all();
            });
            QVERIFY(wait([&gate] { return gate->inStep; }));
            // The step under way ends before the stop returns.
            std::thread releaser([&set] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                set(&Gate::stepMayEnd);
            });
            thread.Stop();
            releaser.join();
            std::lock_guard<std::mutex> guard(gate->lock);
            QCOMPARE(gate->stepsRun, 1);
            QVERIFY(!gate->ended);
        }
        // Gone on after its owner stopped it, it ends without reaching the owner.
        set(&Gate::goOn);
        QVERIFY(wait([&gate] { return gate->ended; }));
        std::lock_guard<std::mutex> guard(gate->lock);
        QCOMPARE(gate->stepsRun, 1);
    }

    // The page view's readers of words, links and page sizes.
    void aPageViewNeverWaitsForItsReadersStuckInThePDF_data() { AddThenRows(); }
    void aPageViewNeverWaitsForItsReadersStuckInThePDF() {
        QFETCH(Then, then);
        const std::unique_ptr<StuckFile> stuck = Stuck();
        QMainWindow window;
        PageView *view = StuckPageView(window, *stuck);
        QVERIFY(view);
        QCOMPARE(view->pageSizesRead(), PageView::kPageSizesReadAtOnce);
        view->selectAll();
        QCoreApplication::processEvents();
        switch (then) {
        case Then::AnotherPDF:
            QVERIFY(view->setDocument(m_PDF));
            break;
        case Then::NoPDF:
            QVERIFY(view->setDocument(QString()));
            break;
        case Then::Gone:
            delete view;
            view = nullptr;
            break;
        }
        QVERIFY(!stuck->Released());
        stuck->Release();
        if (then == Then::AnotherPDF) {
            QTRY_COMPARE_WITH_TIMEOUT(view->pageSizesRead(), kPages, 60000);
            view->selectAll();
            QTRY_COMPARE_WITH_TIMEOUT(view->selectedText(), QStringLiteral("Needle"), 60000);
        }
    }

    void thumbnailsNeverWaitForARendererStuckInThePDF_data() { AddThenRows(); }
    void thumbnailsNeverWaitForARendererStuckInThePDF() {
        QFETCH(Then, then);
        const std::unique_ptr<StuckFile> stuck = Stuck();
        const std::vector<QSizeF> sizes(size_t(kPages), QSizeF(200, 200));
        auto model = std::make_unique<ThumbnailModel>();
        model->setImageSize(QSize(40, 40));
        model->setDocument(stuck->PathText(), sizes, kPages);
        // Asking for a thumbnail makes the renderer, which opens the stuck PDF.
        QVERIFY(model->data(model->index(0), Qt::DecorationRole).isNull());
        QCoreApplication::processEvents();
        switch (then) {
        case Then::AnotherPDF:
            model->setDocument(m_PDF, sizes, kPages);
            break;
        case Then::NoPDF:
            model->setDocument(QString(), {}, 0);
            break;
        case Then::Gone:
            model.reset();
            break;
        }
        QVERIFY(!stuck->Released());
        stuck->Release();
        if (then == Then::AnotherPDF) {
            QVERIFY(model->data(model->index(0), Qt::DecorationRole).isNull());
            QTRY_COMPARE_WITH_TIMEOUT(model->renderedCount(), 1, 60000);
            QCOMPARE(model->data(model->index(0), Qt::DecorationRole).value<QImage>().size(), QSize(40, 40));
        }
    }

    void theOutlineNeverWaitsForAReaderStuckInThePDF_data() { AddThenRows(); }
    void theOutlineNeverWaitsForAReaderStuckInThePDF() {
        QFETCH(Then, then);
        const std::unique_ptr<StuckFile> stuck = Stuck();
        auto pane = std::make_unique<OutlinePane>();
        pane->setDocument(stuck->PathText());
        switch (then) {
        case Then::AnotherPDF:
            pane->setDocument(m_PDF);
            break;
        case Then::NoPDF:
            pane->setDocument(QString());
            break;
        case Then::Gone:
            pane.reset();
            break;
        }
        QVERIFY(!stuck->Released());
        stuck->Release();
        if (then == Then::AnotherPDF) {
            QVERIFY(WaitFor([&pane] { return pane->isComplete(); }));
            QCOMPARE(pane->topLevelItemCount(), 1);
            QCOMPARE(pane->topLevelItem(0)->text(0), QStringLiteral("Only entry"));
        }
    }

    // Find Next without search results looks for the match on the search's thread.
    void findNextNeverWaitsForAReaderStuckInThePDF() {
        const std::unique_ptr<StuckFile> stuck = Stuck();
        QMainWindow window;
        PageView *view = StuckPageView(window, *stuck);
        QVERIFY(view);
        SearchPane pane(view);
        pane.setDocument(stuck->PathText());
        pane.searchField()->setText(QStringLiteral("needle"));
        pane.findNext();
        QVERIFY(pane.isFinding());
        QVERIFY(!stuck->Released());
        stuck->Release();
        // Once the reader is free, the next PDF's first match is found and selected.
        QVERIFY(view->setDocument(m_PDF));
        pane.setDocument(m_PDF);
        pane.findNext();
        QVERIFY(WaitFor([&pane] { return !pane.isFinding(); }));
        QVERIFY(view->currentSelection());
        QCOMPARE(view->currentSelection()->page, 0);
        pane.findNext();
        QVERIFY(WaitFor([&pane] { return !pane.isFinding(); }));
        QCOMPARE(view->currentSelection()->page, 1);
    }

    void aSearchNeverWaitsForAReaderStuckInThePDF_data() { AddThenRows(); }
    void aSearchNeverWaitsForAReaderStuckInThePDF() {
        QFETCH(Then, then);
        const std::unique_ptr<StuckFile> stuck = Stuck();
        auto search = std::make_unique<TextSearch>();
        QSignalSpy pages(search.get(), &TextSearch::didFindPage);
        search->setDocument(stuck->PathText());
        search->beginFind(QStringLiteral("Needle"), false);
        QSignalSpy begun(search.get(), &TextSearch::didBeginFind);
        QVERIFY(begun.wait(30000));
        switch (then) {
        case Then::AnotherPDF:
            search->setDocument(m_PDF);
            search->beginFind(QStringLiteral("Needle"), false);
            break;
        case Then::NoPDF:
            search->setDocument(QString());
            break;
        case Then::Gone:
            search.reset();
            break;
        }
        // The search of the stuck PDF holds the thread; the next one waits for it, the main thread does not.
        QVERIFY(!stuck->Released());
        stuck->Release();
        if (then == Then::AnotherPDF)
            QTRY_COMPARE_WITH_TIMEOUT(pages.count(), kPages, 60000);
    }
};

QTEST_MAIN(WorkerThreadTest)
#include "WorkerThreadTest.moc"
