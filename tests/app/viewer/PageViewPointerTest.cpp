// The pointer over pages whose words and links are read in the background: a move never waits for them,
// and the pointer takes its shape once they come in, without moving again; a page read once is not read
// again as the pointer comes back to it; a click on a link that has not come in yet follows it once it
// does, unless another press came between; a drag or Select All made before the words come in selects them
// once they do, unless a click came between. Without a thread, they are read between events.
#include "HostileFiles.h"
#include "ScratchFolder.h"
#include "ThreadStartFailures.h"
#include "platform/DrawingThreads.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QtTest>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Two 200 x 200 pages with a line of text each. The first is heavy: 100,000 small squares (a form of 10,000
// drawn 10 times) make its text slow to read; below its text, a link to the second.
std::string HeavyTextPDF() {
    std::string squares;
    for (int i = 0; i < 10000; ++i)
        squares += std::to_string(i * 7 % 190) + ' ' + std::to_string(70 + i * 13 % 90) + " 2 2 re f\n";
    std::string heavy = "0 0 1 rg\n";
    for (int i = 0; i < 10; ++i)
        heavy += "/F Do\n";
    heavy += "0 g BT /F1 12 Tf 20 170 Td (Heavy words here) Tj ET";
    const std::string resources = " /Resources << /Font << /F1 7 0 R >> /XObject << /F 8 0 R >> >>";
    return PDFFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [9 0 R]" + resources +
            " >>",
        PDFStreamText("", heavy),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R" + resources + " >>",
        PDFStreamText("", "BT /F1 12 Tf 20 170 Td (Light words here) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        PDFStreamText("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", squares),
        "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [20 20 100 60] /Dest [5 0 R /XYZ 0 200 0] >>",
    });
}

// Points of the pages, in points from the top left.
const QPointF kOnHeavyText(40, 26);
const QPointF kOnLink(60, 160);
const QPointF kOnLightText(40, 26);
const QPointF kOnBlank(150, 100);

} // namespace

class PageViewPointerTest : public QObject {
    Q_OBJECT

private:
    ScratchFolder m_Folder;
    QString m_Path;
    std::unique_ptr<QMainWindow> m_Window;
    PageView *m_View = nullptr;

    // A point of a page as a point of the viewport.
    QPoint ViewPoint(int page, QPointF point) const {
        const QRect rect = m_View->pageRect(page);
        return QPoint(rect.left() + int(point.x() * rect.width() / 200),
                      rect.top() + int(point.y() * rect.height() / 200));
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget *target = m_View->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void Move(int page, QPointF point) {
        Mouse(QEvent::MouseMove, ViewPoint(page, point), Qt::NoButton, Qt::NoButton);
    }
    Qt::CursorShape Shape() const { return m_View->viewport()->cursor().shape(); }

private slots:
    void initTestCase() {
        // One test refuses every thread part-way, as a limit on the user's processes would: Qt's painting
        // gets its threads before anything is painted, as the viewer's start does under such a limit.
        QVERIFY(PrepareDrawingThreads(true));
        m_Path = QString::fromStdString(m_Folder.File("heavy.pdf"));
        std::ofstream(m_Path.toStdString(), std::ios::binary) << HeavyTextPDF();
    }
    // A view showing both pages one above the other, the document just set: nothing of it is read yet.
    void init() {
        m_Window = std::make_unique<QMainWindow>();
        m_View = new PageView(m_Window.get());
        // As the document's window does, the view goes where its links lead.
        connect(m_View, &PageView::pageLinkClicked, m_View, &PageView::goToPlace);
        m_Window->setCentralWidget(m_View);
        m_Window->resize(300, 600);
        m_Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_Window.get()));
        QVERIFY(m_View->setDocument(m_Path));
        QVERIFY(m_View->viewport()->rect().contains(m_View->pageRect(1).center()));
    }
    void cleanup() { m_Window.reset(); }

    void aMoveNeverWaitsAndThePointerTakesItsShapeOnceThePageIsRead_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<Qt::CursorShape>("shape");
        QTest::newRow("text") << kOnHeavyText << Qt::IBeamCursor;
        QTest::newRow("link") << kOnLink << Qt::PointingHandCursor;
    }
    void aMoveNeverWaitsAndThePointerTakesItsShapeOnceThePageIsRead() {
        QFETCH(QPointF, point);
        QFETCH(Qt::CursorShape, shape);
        // The move comes back before the page has been read: the words and links are read elsewhere.
        Move(0, point);
        QCOMPARE(Shape(), Qt::ArrowCursor);
        QTRY_COMPARE_WITH_TIMEOUT(Shape(), shape, 60000);
        Move(0, kOnBlank);
        QCOMPARE(Shape(), Qt::ArrowCursor);

        // The other page is read in its turn; coming back, the first is known at once.
        Move(1, kOnLightText);
        QTRY_COMPARE_WITH_TIMEOUT(Shape(), Qt::IBeamCursor, 60000);
        Move(0, kOnBlank);
        QCOMPARE(Shape(), Qt::ArrowCursor);
        Move(0, point);
        QCOMPARE(Shape(), shape);
    }

    // A click never waits for the page's links: it is answered once they come in (the events that bring
    // them are not handled before the click returns).
    void aClickOnALinkNotYetReadFollowsItOnceTheLinksComeIn_data() {
        QTest::addColumn<std::vector<QPointF>>("clicks");
        QTest::addColumn<int>("page");
        QTest::newRow("on the link") << std::vector<QPointF>{kOnLink} << 1;
        QTest::newRow("beside the link") << std::vector<QPointF>{kOnBlank} << 0;
        QTest::newRow("on the link, then beside it") << std::vector<QPointF>{kOnLink, kOnBlank} << 0;
        QTest::newRow("beside the link, then on it") << std::vector<QPointF>{kOnBlank, kOnLink} << 1;
    }
    void aClickOnALinkNotYetReadFollowsItOnceTheLinksComeIn() {
        QFETCH(std::vector<QPointF>, clicks);
        QFETCH(int, page);
        for (QPointF point : clicks) {
            Mouse(QEvent::MouseButtonPress, ViewPoint(0, point), Qt::LeftButton, Qt::LeftButton);
            Mouse(QEvent::MouseButtonRelease, ViewPoint(0, point), Qt::LeftButton, Qt::NoButton);
        }
        QCOMPARE(m_View->currentPage(), 0);
        // The pointer shows the links once they have come in.
        Move(0, kOnLink);
        QTRY_COMPARE_WITH_TIMEOUT(Shape(), Qt::PointingHandCursor, 60000);
        QCOMPARE(m_View->currentPage(), page);
    }

    void aDragBeforeTheWordsComeInSelectsThemOnceTheyDo() {
        QSignalSpy changed(m_View, &PageView::textSelectionChanged);
        const QPoint from = ViewPoint(0, {15, 27}), to = ViewPoint(0, {150, 27});
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!m_View->hasSelectedText());
        QTRY_COMPARE_WITH_TIMEOUT(m_View->selectedText(), QStringLiteral("Heavy words here"), 60000);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_View->selectedTextAreas().size(), size_t(1));
    }

    // The system refusing the reading thread, the page's words are read between events, and its link too.
    void withoutAThreadTheWordsAndLinksAreReadBetweenEvents() {
        QVERIFY(PrepareDrawingThreads(true));
        const ThreadStartFailures refusals(0);
        QVERIFY(m_View->setDocument(m_Path));
        const QPoint from = ViewPoint(0, {15, 27}), to = ViewPoint(0, {150, 27});
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_View->selectedText(), QStringLiteral("Heavy words here"), 60000);
        Move(0, kOnLink);
        QTRY_COMPARE_WITH_TIMEOUT(Shape(), Qt::PointingHandCursor, 60000);
        Mouse(QEvent::MouseButtonPress, ViewPoint(0, kOnLink), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, ViewPoint(0, kOnLink), Qt::LeftButton, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_View->currentPage(), 1, 60000);
        QVERIFY(refusals.Refused() >= 1);
    }

    void selectAllBeforeTheWordsComeInSelectsThemOnceTheyDo() {
        m_View->selectAll();
        QVERIFY(!m_View->hasSelectedText());
        QTRY_COMPARE_WITH_TIMEOUT(m_View->selectedText(), QStringLiteral("Heavy words here"), 60000);
    }

    void aClickBeforeTheWordsComeInCancelsSelectAll() {
        m_View->selectAll();
        QTest::mouseClick(m_View->viewport(), Qt::LeftButton, {}, ViewPoint(0, kOnBlank));
        // The words have come in once the pointer shows them.
        Move(0, kOnHeavyText);
        QTRY_COMPARE_WITH_TIMEOUT(Shape(), Qt::IBeamCursor, 60000);
        QVERIFY(!m_View->hasSelectedText());
    }
};

QTEST_MAIN(PageViewPointerTest)
#include "PageViewPointerTest.moc"
