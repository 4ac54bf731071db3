// The sizes of the pages past the first ones come in from a thread of their own after the document shows:
// until then every page is counted and laid out at a stand-in size and stays blank; once a page's size has
// come, it is laid out and drawn at that size, the page shown kept in view, and its thumbnail waits for it.
// A view closed or given another document while sizes are read takes none of the old ones.
#include "AppFixtures.h"
#include "HostileFiles.h"
#include "ScratchFolder.h"
#include "viewer/PageLayout.h"
#include "viewer/PageView.h"
#include "viewer/ThumbnailModel.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The page sizes read at once and those that come later differ here.
constexpr int kPages = PageView::kPageSizesReadAtOnce + 72;
constexpr int kLateFrom = PageView::kPageSizesReadAtOnce + 20;

// A PDF of `pages` pages: those before `kLateFrom` 200 x 200 points and filled black, those from it on
// `late` in size and filled red.
std::string MixedSizesPDF(QSize late, int pages) {
    std::vector<std::string> objects = PageTreePDFObjects(pages, 3);
    for (int page = 0; page < pages; ++page) {
        const bool isLate = page >= kLateFrom;
        const std::string width = std::to_string(isLate ? late.width() : 200);
        const std::string height = std::to_string(isLate ? late.height() : 200);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + ' ' + height +
                          "] /Contents " + std::to_string(4 + 2 * page) + " 0 R >>");
        objects.push_back(PDFStreamText("", std::string(isLate ? "1 0 0 rg" : "0 0 0 rg") + " 0 0 " + width +
                                                ' ' + height + " re f\n"));
    }
    return PDFFile(objects);
}

std::string WriteMixed(ScratchFolder &folder, const char *name, QSize late, int pages = kPages) {
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << MixedSizesPDF(late, pages);
    return path;
}

bool IsRed(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

} // namespace

class PageSizeReaderTest : public QObject {
    Q_OBJECT

private slots:
    // Gone to before the late sizes have come, a late page is counted and shown blank at the stand-in
    // size; once its size comes, it is laid out at that size, stays the page shown, and is drawn.
    void aPageGoneToBeforeItsSizeComesIsDrawnAtItsOwnSize() {
        ScratchFolder folder;
        const std::string path = WriteMixed(folder, "mixed.pdf", QSize(400, 100));
        QMainWindow window;
        PageView *view = ShownPageView(window, kSinglePageContinuous);
        QVERIFY(view);
        QSignalSpy drawn(view, &PageView::pageDrawn);
        QVERIFY(view->setDocument(QString::fromStdString(path)));
        // No event has been served: the late sizes cannot have come yet.
        QCOMPARE(view->pageCount(), kPages);
        QCOMPARE(view->pageSizesRead(), PageView::kPageSizesReadAtOnce);
        QCOMPARE(view->pageSizes()[kPages - 1], QSizeF(200, 200));
        const int target = kLateFrom + 10;
        view->goToPage(target);
        QCOMPARE(view->currentPage(), target);
        QVERIFY(view->pageRect(target).intersects(view->viewport()->rect()));

        QTRY_COMPARE_WITH_TIMEOUT(view->pageSizesRead(), kPages, 60000);
        QCOMPARE(view->pageSizes()[kLateFrom - 1], QSizeF(200, 200));
        QCOMPARE(view->pageSizes()[target], QSizeF(400, 100));
        QCOMPARE(view->pageSizes()[kPages - 1], QSizeF(400, 100));
        QTRY_VERIFY_WITH_TIMEOUT(drawn.contains({target}), 60000);
        QCOMPARE(view->currentPage(), target);
        const QRect rect = view->pageRect(target);
        QVERIFY(rect.intersects(view->viewport()->rect()));
        QVERIFY(qAbs(double(rect.width()) / rect.height() - 4.0) < 0.1);
        // Drawn red, as the late pages are.
        const QImage shown = view->viewport()->grab().toImage();
        const QRect inView = rect.intersected(view->viewport()->rect()).adjusted(2, 2, -2, -2);
        QVERIFY(!inView.isEmpty());
        QCOMPARE(CountPixels(shown, inView, IsRed), inView.width() * inView.height());
    }

    // A page whose size has not come is not rendered: a late page of a long document, gone to at once, is
    // drawn only once its size has come (the sizes come in runs, each after a while of reading).
    void aPageWithoutItsSizeStaysBlankUntilItComes() {
        ScratchFolder folder;
        const int pages = 4000;
        const std::string path = WriteMixed(folder, "long.pdf", QSize(400, 100), pages);
        QMainWindow window;
        PageView *view = ShownPageView(window, kSinglePageContinuous);
        QVERIFY(view);
        const int target = kLateFrom + 10;
        std::vector<int> readWhenDrawn;
        connect(view, &PageView::pageDrawn, view, [&](int page) {
            if (page == target)
                readWhenDrawn.push_back(view->pageSizesRead());
        });
        QVERIFY(view->setDocument(QString::fromStdString(path)));
        view->goToPage(target);
        QTRY_VERIFY_WITH_TIMEOUT(!readWhenDrawn.empty(), 120000);
        for (int read : readWhenDrawn)
            QVERIFY2(read > target, qPrintable(QString::number(read)));
        QCOMPARE(view->currentPage(), target);
        const QRect rect = view->pageRect(target);
        QVERIFY(qAbs(double(rect.width()) / rect.height() - 4.0) < 0.1);
        QTRY_COMPARE_WITH_TIMEOUT(view->pageSizesRead(), pages, 120000);
    }

    // A thumbnail asked for before its page's size came waits for it, and is rendered at that size.
    void aThumbnailWaitsForItsPagesSize() {
        ScratchFolder folder;
        const std::string path = WriteMixed(folder, "mixed.pdf", QSize(400, 100));
        ThumbnailModel model;
        model.setImageSize(QSize(160, 160));
        std::vector<QSizeF> standing(size_t(kPages), QSizeF(200, 200));
        model.setDocument(QString::fromStdString(path), standing, PageView::kPageSizesReadAtOnce);
        const QModelIndex late = model.index(kLateFrom + 5);
        const QModelIndex early = model.index(3);
        QVERIFY(model.data(late, Qt::DecorationRole).isNull());
        QVERIFY(model.data(early, Qt::DecorationRole).isNull());
        // Asked once: the early page comes, the late one does not.
        QTRY_COMPARE_WITH_TIMEOUT(model.renderedCount(), 1, 60000);
        QTest::qWait(300);
        QCOMPARE(model.renderedCount(), 1);
        QVERIFY(!model.data(early, Qt::DecorationRole).isNull());
        QVERIFY(model.data(late, Qt::DecorationRole).isNull());

        std::vector<QSizeF> read = standing;
        for (int page = kLateFrom; page < kPages; ++page)
            read[size_t(page)] = QSizeF(400, 100);
        model.setPageSizes(read, kPages);
        QTRY_VERIFY_WITH_TIMEOUT(!model.data(late, Qt::DecorationRole).isNull(), 60000);
        const QImage image = model.data(late, Qt::DecorationRole).value<QImage>();
        QCOMPARE(image.size(), QSize(160, 40));
        QVERIFY(IsRed(image.pixelColor(80, 20)));
    }

    // A document set while the sizes of another are read takes its own sizes only; a view closed meanwhile
    // stops its reading.
    void aViewGivenAnotherDocumentOrClosedTakesNoOldSizes() {
        ScratchFolder folder;
        const std::string wide = WriteMixed(folder, "wide.pdf", QSize(400, 100));
        const std::string tall = WriteMixed(folder, "tall.pdf", QSize(100, 400));
        {
            QMainWindow window;
            PageView *view = ShownPageView(window, kSinglePageContinuous);
            QVERIFY(view);
            QVERIFY(view->setDocument(QString::fromStdString(wide)));
            // The wide document's sizes may be on their way; none is served before the next document is set.
            QThread::msleep(100);
            QVERIFY(view->setDocument(QString::fromStdString(tall)));
            QTRY_COMPARE_WITH_TIMEOUT(view->pageSizesRead(), kPages, 60000);
            QTest::qWait(200);
            for (int page = kLateFrom; page < kPages; ++page)
                QCOMPARE(view->pageSizes()[size_t(page)], QSizeF(100, 400));
        }
        for (int round = 0; round < 5; ++round) {
            auto view = std::make_unique<PageView>();
            QVERIFY(view->setDocument(QString::fromStdString(round % 2 ? wide : tall)));
            if (round > 2)
                QCoreApplication::processEvents();
            view.reset();
        }
        QTest::qWait(200);
    }
};

QTEST_MAIN(PageSizeReaderTest)
#include "PageSizeReaderTest.moc"
