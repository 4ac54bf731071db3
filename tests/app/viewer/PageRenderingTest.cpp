// Rendering the pages in view: a page that is no longer wanted stops at once and never comes back cut short,
// while a set of requests that adds to what was asked lets the page being rendered finish; and a document
// opens at the scale it keeps, so its first pages are rendered once.
#include "HostileFiles.h"
#include "ScratchFolder.h"
#include "viewer/PageLayout.h"
#include "viewer/PageRenderer.h"
#include "viewer/PageView.h"

#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A PDF of 200 x 200 pages, each a black square; when `heavy`, the first draws a million small squares
// besides (a form of 10,000 drawn 100 times), which takes about a second to render, and a red corner last.
std::string SquaresPDF(int pages, bool heavy) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < pages; ++page)
        kids += std::to_string(3 + 2 * page) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    const int form = 3 + 2 * pages;
    for (int page = 0; page < pages; ++page) {
        const bool drawsForm = heavy && page == 0;
        std::string content = "0 0 0 rg 20 20 160 160 re f\n";
        for (int i = 0; drawsForm && i < 100; ++i)
            content += "/F Do\n";
        // Drawn last: a red corner at the bottom right.
        if (drawsForm)
            content += "1 0 0 rg 185 0 15 15 re f\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(4 + 2 * page) + " 0 R" +
                          (drawsForm ? " /Resources << /XObject << /F " + std::to_string(form) + " 0 R >> >>"
                                     : std::string()) +
                          " >>");
        objects.push_back(PDFStreamText("", content));
    }
    if (heavy) {
        std::string squares;
        for (int i = 0; i < 10000; ++i)
            squares += std::to_string(i * 7 % 190) + ' ' + std::to_string(i * 13 % 190) + " 2 2 re f\n";
        objects.push_back(PDFStreamText("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", squares));
    }
    return PDFFile(objects);
}

} // namespace

class PageRenderingTest : public QObject {
    Q_OBJECT

private slots:
    void aPageNoLongerWantedStopsUnlessTheNewRequestsOnlyAddToIt_data() {
        QTest::addColumn<bool>("dropOthers");
        QTest::addColumn<std::vector<quint64>>("handedBack");
        // The page view: what is in view now is all it wants.
        QTest::newRow("requests that stand for all that is wanted") << true << std::vector<quint64>{2};
        // The thumbnails: pages scrolled into view are asked for besides those on their way.
        QTest::newRow("requests that add to those made") << false << std::vector<quint64>{1, 2};
    }
    void aPageNoLongerWantedStopsUnlessTheNewRequestsOnlyAddToIt() {
        QFETCH(bool, dropOthers);
        QFETCH(std::vector<quint64>, handedBack);
        ScratchFolder folder;
        const std::string path = folder.File("heavy.pdf");
        std::ofstream(path, std::ios::binary) << SquaresPDF(2, true);

        PageRenderer renderer(QString::fromStdString(path));
        std::vector<quint64> keys;
        std::vector<QImage> images;
        QObject receiver;
        connect(&renderer, &PageRenderer::pageRendered, &receiver,
                [&](quint64 key, int, const QImage &image) {
                    keys.push_back(key);
                    images.push_back(image);
                });
        renderer.Request({{0, 2.0, 1, QRect()}});
        // The heavy page is being rendered.
        QTest::qWait(300);
        QVERIFY(keys.empty());
        renderer.Request({{1, 2.0, 2, QRect()}}, dropOthers);
        QTRY_VERIFY_WITH_TIMEOUT(!keys.empty() && keys.back() == 2, 60000);
        QTest::qWait(100);
        QCOMPARE(keys, handedBack);
        // What comes back is whole: the heavy page has the corner it draws last.
        for (size_t i = 0; i < keys.size(); ++i) {
            QCOMPARE(images[i].size(), QSize(400, 400));
            if (keys[i] == 1)
                QCOMPARE(images[i].pixelColor(392, 392), QColor(Qt::red));
        }
    }

    // The vertical scroll bar comes once the pages are laid out; the page width kept for it from the start
    // leaves the scale as it was, so nothing rendered is thrown away.
    void aDocumentOpensAtTheScaleItKeeps_data() {
        QTest::addColumn<int>("displayMode");
        QTest::newRow("single page continuous") << int(kSinglePageContinuous);
        QTest::newRow("two pages continuous") << int(kTwoUpContinuous);
    }
    void aDocumentOpensAtTheScaleItKeeps() {
        QFETCH(int, displayMode);
        ScratchFolder folder;
        const std::string path = folder.File("pages.pdf");
        std::ofstream(path, std::ios::binary) << SquaresPDF(8, false);

        QMainWindow window;
        auto *view = new PageView(&window);
        window.setCentralWidget(view);
        window.resize(500, 500);
        view->setDisplayMode(displayMode);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!view->verticalScrollBar()->isVisible());
        QVERIFY(view->setDocument(QString::fromStdString(path)));
        const double scale = view->scaleFactor();
        QTRY_VERIFY(view->verticalScrollBar()->isVisible());
        QTest::qWait(100);
        QCOMPARE(view->scaleFactor(), scale);
        // The page rendered first is the one shown.
        QTRY_VERIFY(view->pagesPainted() > 0);
        QCOMPARE(view->scaleFactor(), scale);
    }
};

QTEST_MAIN(PageRenderingTest)
#include "PageRenderingTest.moc"
