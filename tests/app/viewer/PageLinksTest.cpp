// Links of PDF pages keep the point their destination sets, by page and point or by name; a click on one at
// a high zoom brings that point to the top left of the view, whether the page's links had come in or not;
// in a document window the link is a place to go back to, also in the PDF converted from an XPS whose
// hyperlink names a LinkTarget.
#include "viewer/PageLinks.h"
#include "AppTestCase.h"
#include "XPSPackageBuilder.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QtTest>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pages of 400 x 600 points.
constexpr double kWidth = 400, kHeight = 600;
// The red line two thirds down page 2, and where the links of page 1 lie (top left, 200 x 40 each).
const QPointF kLine(40, 400);
const QPointF kToPoint(20, 40), kToName(20, 100), kToAddress(20, 160);

void Fill(cairo_t *cr, double red, double green, double blue, QPointF at, double width, double height) {
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_rectangle(cr, at.x(), at.y(), width, height);
    cairo_fill(cr);
}

// A link of page 1 over a blue bar.
void Link(cairo_t *cr, QPointF at, const std::string &attributes) {
    const std::string rect = "rect=[" + std::to_string(at.x()) + ' ' + std::to_string(at.y()) + " 200 40] ";
    cairo_tag_begin(cr, CAIRO_TAG_LINK, (rect + attributes).c_str());
    Fill(cr, 0.2, 0.4, 0.8, at, 200, 40);
    cairo_tag_end(cr, CAIRO_TAG_LINK);
}

// Three pages drawn with cairo: on page 1, a link to the destination named "line" and one to an address;
// on page 2, the red line, where "line" lies; page 3 lets the view scroll the line to its top. qpdf then adds
// a link of page 1 to the line's point by page and point (/XYZ), which cairo does not write whole.
bool WriteLinkedPDF(const std::string &path) {
    const std::string drawn = path + ".cairo";
    cairo_surface_t *surface = cairo_pdf_surface_create(drawn.c_str(), kWidth, kHeight);
    cairo_t *cr = cairo_create(surface);
    Fill(cr, 0.2, 0.4, 0.8, kToPoint, 200, 40);
    Link(cr, kToName, "dest='line'");
    Link(cr, kToAddress, "uri='https://example.org/'");
    cairo_show_page(cr);
    const std::string named =
        "name='line' x=" + std::to_string(kLine.x()) + " y=" + std::to_string(kLine.y());
    cairo_tag_begin(cr, CAIRO_TAG_DEST, named.c_str());
    Fill(cr, 0.9, 0, 0, kLine, 320, 30);
    cairo_tag_end(cr, CAIRO_TAG_DEST);
    cairo_show_page(cr);
    Fill(cr, 0, 0, 0, {20, 20}, 10, 10);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written)
        return false;

    QPDF pdf;
    pdf.processFile(drawn.c_str());
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    // PDF's points run up from the page's bottom.
    const auto number = [](double value) { return std::to_string(value); };
    QPDFObjectHandle link = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" +
                                number(kToPoint.x()) + ' ' + number(kHeight - kToPoint.y() - 40) + ' ' +
                                number(kToPoint.x() + 200) + ' ' + number(kHeight - kToPoint.y()) + "] >>"));
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(pages[1]);
    dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
    dest.appendItem(QPDFObjectHandle::newReal(kLine.x(), 2));
    dest.appendItem(QPDFObjectHandle::newReal(kHeight - kLine.y(), 2));
    dest.appendItem(QPDFObjectHandle::newNull());
    link.replaceKey("/Dest", dest);
    QPDFObjectHandle first = pages[0];
    first.getKey("/Annots").appendItem(link);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return true;
}

QPointF Middle(QPointF linkAt) {
    return linkAt + QPointF(100, 20);
}

bool Red(QColor c) {
    return c.red() > 180 && c.green() < 60 && c.blue() < 60;
}

// Rows of the view's top filled with red.
bool LineAtTheTop(QWidget *viewport) {
    const QImage shown = viewport->grab().toImage();
    return CountPixels(shown, QRect(0, 0, shown.width(), 40), Red) > shown.width() * 30;
}

} // namespace

class PageLinksTest : public AppTestCase {
    Q_OBJECT

private:
    QString m_PDF;

    // A page point of the view's page as a point of its viewport.
    static QPoint ViewPoint(const PageView &view, int page, QPointF point) {
        const QRect rect = view.pageRect(page);
        return QPoint(rect.left() + int(point.x() / kWidth * rect.width()),
                      rect.top() + int(point.y() / kHeight * rect.height()));
    }
    static void Mouse(PageView &view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget *target = view.viewport();
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

private slots:
    void initTestCase() {
        const std::filesystem::path pdf = m_Folder / "linked.pdf";
        QVERIFY(WriteLinkedPDF(pdf.string()));
        m_PDF = QString::fromStdString(pdf.string());
    }

    void linksKeepThePointTheirDestinationSets_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("url");
        QTest::newRow("page and point") << Middle(kToPoint) << 1 << QString();
        QTest::newRow("named") << Middle(kToName) << 1 << QString();
        QTest::newRow("address") << Middle(kToAddress) << -1 << QStringLiteral("https://example.org/");
    }
    void linksKeepThePointTheirDestinationSets() {
        QFETCH(QPointF, at);
        QFETCH(int, page);
        QFETCH(QString, url);
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(m_PDF);
        QVERIFY(document);
        const std::unique_ptr<Poppler::Page> first = document->page(0);
        QVERIFY(first);
        const PageLinks links(*first, *document);
        QCOMPARE(links.count(), 3);
        const PageLinks::Link *link = links.At({at.x() / kWidth, at.y() / kHeight});
        QVERIFY(link);
        QCOMPARE(link->place.page, page);
        QCOMPARE(link->url, QUrl(url));
        if (page < 0) {
            QVERIFY(!link->place.left && !link->place.top);
            return;
        }
        QVERIFY(link->place.left && std::abs(*link->place.left - kLine.x() / kWidth) < 0.002);
        QVERIFY(link->place.top && std::abs(*link->place.top - kLine.y() / kHeight) < 0.002);
        QVERIFY(!links.At({0.9, 0.9}));
    }

    // At 359 %, a click on a link brings the red line to the top of the view, also when the click came
    // before the page's links had been read.
    void aClickAtHighZoomBringsTheLinesPointToTheTopOfTheView_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("linksRead");
        QTest::newRow("page and point") << Middle(kToPoint) << true;
        QTest::newRow("named") << Middle(kToName) << true;
        QTest::newRow("page and point, links not read yet") << Middle(kToPoint) << false;
        QTest::newRow("named, links not read yet") << Middle(kToName) << false;
    }
    void aClickAtHighZoomBringsTheLinesPointToTheTopOfTheView() {
        QFETCH(QPointF, at);
        QFETCH(bool, linksRead);
        QMainWindow window;
        PageView *view = ShownPageView(window, kSinglePageContinuous);
        QVERIFY(view);
        window.resize(1000, 900);
        connect(view, &PageView::pageLinkClicked, view, &PageView::goToPlace);
        QSignalSpy clicked(view, &PageView::pageLinkClicked);
        QVERIFY(view->setDocument(m_PDF));
        view->setScaleFactor(3.59);
        const QPoint point = ViewPoint(*view, 0, at);
        QVERIFY(view->viewport()->rect().contains(point));
        if (linksRead) {
            Mouse(*view, QEvent::MouseMove, point, Qt::NoButton);
            QTRY_COMPARE_WITH_TIMEOUT(view->viewport()->cursor().shape(), Qt::PointingHandCursor, 30000);
        }
        Mouse(*view, QEvent::MouseButtonPress, point, Qt::LeftButton);
        Mouse(*view, QEvent::MouseButtonRelease, point, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 1, 30000);
        QCOMPARE(clicked.count(), 1);
        const QRect page = view->pageRect(1);
        QVERIFY2(std::abs(page.top() + kLine.y() / kHeight * page.height()) <= 2,
                 qPrintable(QString::number(page.top())));
        QVERIFY2(std::abs(page.left() + kLine.x() / kWidth * page.width()) <= 2,
                 qPrintable(QString::number(page.left())));
        QVERIFY(WaitFor([view] { return LineAtTheTop(view->viewport()); }));
    }

    // The PDF the viewer converts from an XPS: a hyperlink to a LinkTarget name becomes a link to its
    // element's point, which a click at 359 % brings to the top of the view; Back returns to page 1.
    void aLinkToANamedElementOfAnXPSGoesToItAndBackReturns() {
        StartApplication();
        const std::filesystem::path xps = m_Folder / "Linked.xps";
        {
            XPSDocumentParts document;
            XPSFixedDocumentParts &fixed = document.documents.emplace_back();
            fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(
                XPSFlavor::XPS, "<Path Data=\"M 0,100 h 816 v 40 h -816 Z\" Fill=\"#FF3366CC\" "
                                "FixedPage.NavigateUri=\"#line\"/>"));
            fixed.pages.emplace_back(
                XPSPackageBuilder::FixedPage(
                    XPSFlavor::XPS,
                    "<Path Name=\"line\" Data=\"M 94,700 h 600 v 40 h -600 Z\" Fill=\"#FFCC0000\"/>"),
                std::vector<std::string>{"line"});
            fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(
                XPSFlavor::XPS, "<Path Data=\"M 100,100 h 600 v 40 h -600 Z\" Fill=\"#FF3366CC\"/>"));
            XPSPackageBuilder::Package(document).WriteTo(xps.string());
        }
        DocumentWindow *window = OpenShown(xps);
        QVERIFY(window);
        window->resize(900, 700);
        window->viewer()->ZoomScaleAction(359);
        PageView *view = window->pageView();
        QCOMPARE(view->currentPage(), 0);
        // The link, across the page, 100 to 140 units down of the page's 1056.
        view->goToPage(0);
        const QRect first = view->pageRect(0);
        const QPoint point(view->viewport()->width() / 2, first.top() + int(120.0 / 1056 * first.height()));
        QVERIFY(view->viewport()->rect().contains(point) && first.contains(point));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 1, 30000);
        // The element's top left: 94 and 700 units.
        const QRect page = view->pageRect(1);
        QVERIFY2(std::abs(page.top() + 700.0 / 1056 * page.height()) <= 3,
                 qPrintable(QString::number(page.top())));
        QVERIFY2(std::abs(page.left() + 94.0 / 816 * page.width()) <= 3,
                 qPrintable(QString::number(page.left())));
        QVERIFY(WaitFor([view] { return LineAtTheTop(view->viewport()); }));
        const QAction *back = window->findChild<QAction *>(QStringLiteral("doGoBack"));
        QVERIFY(back && back->isEnabled());
        window->viewer()->doGoBack();
        QCOMPARE(view->currentPage(), 0);
        QVERIFY(CloseWindows());
    }
};

QTEST_MAIN(PageLinksTest)
#include "PageLinksTest.moc"
