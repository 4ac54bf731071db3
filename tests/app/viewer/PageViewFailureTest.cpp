// A page its renderer refuses: the page view shows that the page cannot be shown, stops asking for it,
// and still shows the document's other pages.
#include "HostileFiles.h"
#include "ScratchFolder.h"
#include "viewer/PageView.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A PDF of three 200 x 200 pages, each filled black but for a white margin; the last lists more link
// annotations than poppler draws a page with (poppler then reaches no page after it either).
std::string RefusedPagePDF() {
    constexpr int kPages = 3;
    constexpr int kAnnotations = 10001;
    std::vector<std::string> objects = PageTreePDFObjects(kPages, 3);
    const int firstAnnotation = 3 + 2 * kPages;
    std::string annotations;
    for (int i = 0; i < kAnnotations; ++i)
        annotations += std::to_string(firstAnnotation + i) + " 0 R ";
    const std::string content = "0 0 0 rg 20 20 160 160 re f";
    for (int page = 0; page < kPages; ++page) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(4 + 2 * page) + " 0 R" +
                          (page == kPages - 1 ? " /Annots [" + annotations + "]" : std::string()) + " >>");
        objects.push_back(PDFStreamText("", content));
    }
    for (int i = 0; i < kAnnotations; ++i)
        objects.push_back(
            "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://e/) >> >>");
    return PDFFile(objects);
}

// Pixels of the page's rectangle in the viewport that are neither white nor black.
int GreyPixels(PageView *view, int page) {
    const QImage shown = view->viewport()->grab().toImage();
    const QRect rect = view->pageRect(page).intersected(shown.rect());
    int grey = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            grey += qRed(pixel) > 0x20 && qRed(pixel) < 0xE0 ? 1 : 0;
        }
    return grey;
}

} // namespace

class PageViewFailureTest : public QObject {
    Q_OBJECT

private slots:
    void aRefusedPageShowsItCannotBeShownAndTheOthersStillDraw() {
        ScratchFolder folder;
        const std::string path = folder.File("refused.pdf");
        std::ofstream(path, std::ios::binary) << RefusedPagePDF();

        QMainWindow window;
        auto *view = new PageView(&window);
        window.setCentralWidget(view);
        window.resize(500, 500);
        view->setDisplayMode(kSinglePage);
        QSignalSpy failed(view, &PageView::pageRenderFailed);
        QSignalSpy drawn(view, &PageView::pageDrawn);
        window.show();
        QVERIFY(view->setDocument(QString::fromStdString(path)));
        QTRY_VERIFY_WITH_TIMEOUT(drawn.contains({0}), 20000);
        QVERIFY(!view->pageFailed(0));

        view->goToPage(2);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(failed.first().first().toInt(), 2);
        QVERIFY(view->pageFailed(2));
        // Its note is drawn on the page, and the page is not asked for again.
        QTRY_VERIFY(GreyPixels(view, 2) > 0);
        QTest::qWait(300);
        QCOMPARE(failed.count(), 1);
        QVERIFY(!drawn.contains({2}));

        // The rest of the document is still shown.
        view->goToPage(1);
        QTRY_VERIFY_WITH_TIMEOUT(drawn.contains({1}), 20000);
        QVERIFY(!view->pageFailed(1));
        // A new scale asks for the page once more.
        view->setScaleFactor(view->scaleFactor() * 2);
        view->goToPage(2);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 20000);
    }
};

QTEST_MAIN(PageViewFailureTest)
#include "PageViewFailureTest.moc"
