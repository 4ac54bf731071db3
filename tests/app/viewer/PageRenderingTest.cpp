// Rendering the pages in view: a page that is no longer wanted stops at once and never comes back cut short,
// while a set of requests that adds to what was asked lets the page being rendered finish; a page asked for
// again, whatever was asked or dropped meanwhile, comes back whole, and the view draws it; and a document
// opens at the scale it keeps, so its first pages are rendered once.
#include "AppFixtures.h"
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

// A PDF of 200 x 200 pages, each a black square; the first also draws a form of 10,000 small squares
// `formDraws` times, then a red corner last. Drawn 100 times, the form takes about a second to render
// (a sanitizer build takes far longer).
std::string SquaresPDF(int pages, int formDraws) {
    const bool heavy = formDraws > 0;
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
        for (int i = 0; drawsForm && i < formDraws; ++i)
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

// A step of a sequence of requests: the pages asked for (replacing all that was asked before), then a wait.
struct RequestStep {
    std::vector<int> pages;
    int waitMilliseconds = 0;
};
using RequestSteps = std::vector<RequestStep>;

// The form on the heavy page of the sequences below: drawn often enough that the page still renders when
// it is left, seldom enough that the sequences stay short in a sanitizer build.
constexpr int kSequenceFormDraws = 20;

// The heavy first page, then away to `other` and straight back, four times a frame (16 ms) apart.
RequestSteps BackAndForth(int other) {
    RequestSteps steps{{{0}, 50}};
    for (int turn = 0; turn < 4; ++turn) {
        steps.push_back({{other}, 0});
        steps.push_back({{0}, 16});
    }
    return steps;
}

// Sequences that leave the heavy first page and come back to it while it renders, by way of other pages.
// Each begins with the first page alone and a wait that lets its render begin; the page comes back at once
// (before the render has seen it was left) or once it has had time to stop short.
void AddReplaceSequences() {
    QTest::newRow("ask, replace, ask again at once") << RequestSteps{{{0}, 50}, {{1}, 0}, {{0}, 0}};
    QTest::newRow("ask, replace, ask again once the render stopped")
        << RequestSteps{{{0}, 50}, {{1}, 300}, {{0}, 0}};
    QTest::newRow("quick scrolling back and forth") << BackAndForth(1);
}

// The red corner the heavy page draws last, at the bottom right of its image.
bool HasRedCorner(const QImage &image) {
    return !image.isNull() &&
           image.pixelColor(image.width() * 98 / 100, image.height() * 98 / 100) == QColor(Qt::red);
}

// A page view without a document filling the window, 500 x 500, in the display mode given; null when the
// window is not shown.
PageView *ShownView(QMainWindow &window, int displayMode) {
    auto *view = new PageView(&window);
    window.setCentralWidget(view);
    window.resize(500, 500);
    view->setDisplayMode(displayMode);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? view : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(RequestSteps)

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
        std::ofstream(path, std::ios::binary) << SquaresPDF(2, 100);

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

    void aPageAskedForAgainComesBackWhole_data() {
        QTest::addColumn<RequestSteps>("steps");
        // Dropped by a set of requests that asks for nothing.
        QTest::newRow("ask, drop, ask again at once") << RequestSteps{{{0}, 50}, {{}, 0}, {{0}, 0}};
        QTest::newRow("ask, drop, ask again once the render stopped")
            << RequestSteps{{{0}, 50}, {{}, 300}, {{0}, 0}};
        AddReplaceSequences();
    }
    void aPageAskedForAgainComesBackWhole() {
        QFETCH(RequestSteps, steps);
        ScratchFolder folder;
        const std::string path = folder.File("heavy.pdf");
        std::ofstream(path, std::ios::binary) << SquaresPDF(3, kSequenceFormDraws);

        PageRenderer renderer(QString::fromStdString(path));
        std::vector<quint64> keys;
        QImage first;
        QObject receiver;
        connect(&renderer, &PageRenderer::pageRendered, &receiver,
                [&](quint64 key, int, const QImage &image) {
                    keys.push_back(key);
                    if (key == 1)
                        first = image;
                });
        for (const RequestStep &step : steps) {
            std::vector<PageRenderRequest> requests;
            for (int page : step.pages)
                requests.push_back({page, 2.0, quint64(page + 1), QRect()});
            renderer.Request(requests, true);
            QTest::qWait(step.waitMilliseconds);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!first.isNull(), 120000);
        QVERIFY(HasRedCorner(first));
    }

    // A page view in a single-page mode shows one page at a time and goes to each page; in a continuous one
    // the view is scrolled to the page, and the pages near it are asked for with it.
    void aPageComingBackIntoViewIsDrawn_data() {
        QTest::addColumn<RequestSteps>("steps");
        QTest::addColumn<bool>("continuous");
        for (const bool continuous : {false, true}) {
            QTest::addRow("%s: ask, replace, ask again at once", continuous ? "scrolled" : "single page")
                << RequestSteps{{{0}, 50}, {{2}, 0}, {{0}, 0}} << continuous;
            QTest::addRow("%s: ask, replace, ask again once the render stopped",
                          continuous ? "scrolled" : "single page")
                << RequestSteps{{{0}, 50}, {{2}, 300}, {{0}, 0}} << continuous;
            QTest::addRow("%s: quick scrolling back and forth", continuous ? "scrolled" : "single page")
                << BackAndForth(2) << continuous;
        }
    }
    void aPageComingBackIntoViewIsDrawn() {
        QFETCH(RequestSteps, steps);
        QFETCH(bool, continuous);
        ScratchFolder folder;
        const std::string path = folder.File("heavy.pdf");
        std::ofstream(path, std::ios::binary) << SquaresPDF(3, kSequenceFormDraws);

        QMainWindow window;
        PageView *view = ShownView(window, continuous ? kSinglePageContinuous : kSinglePage);
        QVERIFY(view);
        QSignalSpy drawn(view, &PageView::pageDrawn);
        QVERIFY(view->setDocument(QString::fromStdString(path)));
        // The view asks for what comes into view: the last page is far enough from the first that the first
        // is out of view.
        for (const RequestStep &step : steps) {
            const bool first = step.pages.front() == 0;
            if (continuous)
                view->verticalScrollBar()->setValue(first ? 0 : view->verticalScrollBar()->maximum());
            else
                view->goToPage(step.pages.front());
            QCoreApplication::processEvents();
            QVERIFY(view->pageRect(0).intersects(view->viewport()->rect()) == first);
            QTest::qWait(step.waitMilliseconds);
        }
        QTRY_VERIFY_WITH_TIMEOUT(drawn.contains({0}), 120000);
        // Drawn whole: the corner drawn last is red in the view.
        const QImage shown = view->viewport()->grab().toImage();
        const QRect page = view->pageRect(0).intersected(view->viewport()->rect());
        QVERIFY(CountPixels(shown, page, [](QColor c) { return c == QColor(Qt::red); }) > 0);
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
        std::ofstream(path, std::ios::binary) << SquaresPDF(8, 0);

        QMainWindow window;
        PageView *view = ShownView(window, displayMode);
        QVERIFY(view);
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
