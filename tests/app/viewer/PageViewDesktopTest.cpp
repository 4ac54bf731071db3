// The page view as a desktop's document viewer behaves: the pointer's shape over links and text, Space and
// Ctrl+wheel, Left and Right at a wide zoom, grey between the pages, two whole pages side by side, the
// primary selection, the zoom keys, one zoom limit for every road, Back after a link, and a toolbar that
// stays in place.
#include "AppTestCase.h"
#include "SampleDocument.h"
#include "application/Application.h"
#include "controls/SegmentedControl.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

class PageViewDesktopTest : public AppTestCase {
    Q_OBJECT

private:
    // A point given in the sample's page units (816 x 1056 a page) as a point of the view's viewport.
    static QPoint ViewPoint(PageView *view, int page, QPointF xps) {
        const QRect rect = view->pageRect(page);
        return QPoint(int(rect.left() + xps.x() / 816 * rect.width()),
                      int(rect.top() + xps.y() / 1056 * rect.height()));
    }
    // The point of the page (in the sample's units) under a point of the viewport.
    static QPointF PagePoint(PageView *view, int page, QPoint point) {
        const QRect rect = view->pageRect(page);
        return QPointF((point.x() - rect.left()) * 816.0 / rect.width(),
                       (point.y() - rect.top()) * 1056.0 / rect.height());
    }
    static void Mouse(PageView *view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget *target = view->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void Wheel(PageView *view, QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
        QWidget *target = view->viewport();
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    static QAction *Command(DocumentWindow *window, const char *name) {
        window->viewer()->validateAll();
        return window->findChild<QAction *>(QString::fromLatin1(name));
    }
    static QAction *Segment(DocumentWindow *window, const char *control, int segment) {
        return window->findChild<SegmentedControl *>(QString::fromLatin1(control))->segmentAction(segment);
    }
    DocumentWindow *Open(QSize size = QSize(1000, 700)) {
        DocumentWindow *window = OpenShown();
        if (!window)
            return nullptr;
        window->resize(size);
        if (!Activate(window))
            return nullptr;
        window->pageView()->setFocus();
        return window;
    }

private slots:
    void initTestCase() {
        MakeSample("Folivo Sample.xps", 4);
        StartApplication();
    }
    void cleanup() {
        QVERIFY(CloseWindows());
        ForgetViews();
    }
    void cleanupTestCase() { m_Application.reset(); }

    void thePointerIsAHandOverALinkAndAnIBeamOverText() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        const std::pair<QPointF, Qt::CursorShape> places[] = {
            {{110, 594}, Qt::PointingHandCursor}, // "Go to page 2"
            {{100, 120}, Qt::IBeamCursor},        // the heading
            {{700, 1000}, Qt::ArrowCursor},       // blank paper
            {{110, 634}, Qt::PointingHandCursor}, // "Visit example.org"
        };
        // Once the page's links and words have come in.
        for (const auto &[point, shape] : places) {
            Mouse(view, QEvent::MouseMove, ViewPoint(view, 0, point), Qt::NoButton);
            QTRY_COMPARE(view->viewport()->cursor().shape(), shape);
        }
        // Off the pages, on the grey.
        Mouse(view, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
        QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void spaceAndShiftSpaceScrollByAScreen() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        QScrollBar *bar = view->verticalScrollBar();
        const int start = bar->value(), screen = view->viewport()->height();
        QVERIFY(bar->maximum() > start + 2 * screen);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(bar->value(), start + screen);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(bar->value(), start + 2 * screen);
        QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(bar->value(), start + screen);
        // A page shown alone: at its end Space goes on to the next page.
        window->viewer()->setDisplayMode(kSinglePage);
        view->setScaleFactor(0.5);
        window->viewer()->GotoPageAtIndex(2);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(view->currentPage(), 2);
        QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(view->currentPage(), 1);
    }

    void ctrlWheelZoomsAboutThePointer() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        view->setScaleFactor(1);
        // Near the middle across, where the view can scroll as far as the zoom asks.
        const QPoint at = ViewPoint(view, 0, {420, 700});
        const QPointF under = PagePoint(view, 0, at);
        Wheel(view, at, 120, Qt::ControlModifier);
        QCOMPARE(view->scaleFactor(), 1.25);
        QVERIFY(!view->autoScales());
        const QPointF after = PagePoint(view, 0, at);
        // Within a pixel of the page as shown.
        QVERIFY2(std::abs(after.x() - under.x()) < 3 && std::abs(after.y() - under.y()) < 3,
                 qPrintable(QStringLiteral("%1,%2 then %3,%4")
                                .arg(under.x())
                                .arg(under.y())
                                .arg(after.x())
                                .arg(after.y())));
        Wheel(view, at, -120, Qt::ControlModifier);
        QCOMPARE(view->scaleFactor(), 1.0);
        // Without Ctrl the wheel scrolls and leaves the scale.
        const int top = view->verticalScrollBar()->value();
        Wheel(view, at, -120, Qt::NoModifier);
        QCOMPARE(view->scaleFactor(), 1.0);
        QVERIFY(view->verticalScrollBar()->value() > top);
    }

    void leftAndRightScrollSidewaysBeforeTheyChangePage() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        window->viewer()->GotoPageAtIndex(2);
        view->setScaleFactor(3);
        QCOMPARE(view->currentPage(), 1);
        QScrollBar *across = view->horizontalScrollBar();
        QVERIFY(across->maximum() > 0);
        across->setValue(0);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentPage(), 1);
        QVERIFY(across->value() > 0);
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(across->value(), 0);
        QCOMPARE(view->currentPage(), 1);
        // At the left end Left goes to the page before.
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(view->currentPage(), 0);
        // At the right end Right goes on to the next page.
        across->setValue(across->maximum());
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentPage(), 1);
        // Fitted, the pages are as wide as the view and Right changes page at once.
        window->viewer()->zoomToFit();
        QCOMPARE(across->maximum(), 0);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentPage(), 2);
    }

    void pagesStandOnGreyWithAGapBetweenThem() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        view->setScaleFactor(0.5);
        QTRY_VERIFY(view->pagesPainted() > 1);
        const QImage shown = view->viewport()->grab().toImage();
        const QRect first = view->pageRect(0), second = view->pageRect(1);
        QVERIFY(second.top() - first.bottom() >= 6);
        // Between the pages, and beside them, a mid grey, neither the paper nor the window's ground.
        const int dpr = int(shown.devicePixelRatio());
        const QPoint gap((first.left() + first.right()) / 2, (first.bottom() + second.top()) / 2);
        const QPoint beside(first.left() / 2, first.center().y());
        for (QPoint point : {gap, beside}) {
            const QColor colour = shown.pixelColor(point * dpr);
            QVERIFY2(colour.lightness() > 60 && colour.lightness() < 180 && colour.saturation() < 20,
                     qPrintable(colour.name()));
        }
    }

    void twoPagesShowTwoWholePagesSideBySide_data() {
        QTest::addColumn<int>("displayMode");
        QTest::newRow("two pages") << int(kTwoUp);
        QTest::newRow("two pages continuous") << int(kTwoUpContinuous);
    }
    void twoPagesShowTwoWholePagesSideBySide() {
        QFETCH(int, displayMode);
        DocumentWindow *window = Open(QSize(1300, 700));
        QVERIFY(window);
        PageView *view = window->pageView();
        window->viewer()->setDisplayMode(displayMode);
        window->viewer()->zoomToFit();
        // A continuous view keeps the place read: the first pair is gone to.
        const bool continuous = IsContinuous(displayMode);
        if (continuous)
            view->goToPage(0);
        const QRect visible = view->viewport()->rect();
        const QRect left = view->pageRect(0), right = view->pageRect(1);
        QVERIFY2(visible.contains(left) && visible.contains(right),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(left.width())
                                .arg(left.height())
                                .arg(visible.width())
                                .arg(visible.height())));
        QCOMPARE(left.top(), right.top());
        QVERIFY(right.left() > left.right());
        // As large as the height lets them be.
        QVERIFY(left.height() > visible.height() * 8 / 10);
        // The next pair too.
        if (continuous)
            view->goToPage(2);
        else
            QTest::keyClick(view, Qt::Key_PageDown);
        QCOMPARE(view->currentPage(), 2);
        QVERIFY(visible.contains(view->pageRect(2)) && visible.contains(view->pageRect(3)));
    }

    // Needs a platform with a primary selection (X11); the offscreen one has none.
    void aSelectionAlsoSetsThePrimarySelection() {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no primary selection");
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        clipboard->clear(QClipboard::Selection);
        const QPoint from = ViewPoint(view, 0, {80, 120}), to = ViewPoint(view, 0, {600, 175});
        Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
        const QString expected = QStringLiteral("Folivo sample document\nPage 1 of 4");
        QTRY_COMPARE(view->selectedText(), expected);
        QTRY_COMPARE(clipboard->text(QClipboard::Selection), expected);
    }

    // The zoom keys of desktop viewers and browsers: Ctrl+= zooms in as Ctrl++ does (which most keyboards
    // type with Shift), Ctrl+- zooms out, Ctrl+0 fits the pages.
    void theZoomKeysAreTheDesktops_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("zoom"); // 1 in, -1 out, 0 fitting
        QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << int(Qt::ControlModifier) << 1;
        QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << int(Qt::ControlModifier) << 1;
        QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << -1;
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << int(Qt::ControlModifier) << 0;
    }
    void theZoomKeysAreTheDesktops() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, zoom);
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        view->setScaleFactor(1.0);
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (zoom == 0) {
            QVERIFY(view->autoScales());
        } else {
            QVERIFY(!view->autoScales());
            QVERIFY2(zoom > 0 ? view->scaleFactor() > 1.0 : view->scaleFactor() < 1.0,
                     qPrintable(QString::number(view->scaleFactor())));
        }
    }

    // Field, menus, toolbar, keys and wheel stop at one limit, where Zoom In is greyed; Zoom Out likewise.
    void theZoomStopsAtOneLimitOnEveryRoad() {
        DocumentWindow *window = Open(QSize(700, 500));
        QVERIFY(window);
        PageView *view = window->pageView();
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("scaleField"));
        const auto atTop = [&] {
            QCOMPARE(view->scaleFactor(), 20.0);
            QVERIFY(!Command(window, "ZoomInTitle")->isEnabled());
            QVERIFY(!Segment(window, "pdfZoomSegOutlet", 1)->isEnabled());
            QVERIFY(Command(window, "ZoomOutTitle")->isEnabled());
            QCOMPARE(field->text(), QStringLiteral("2000%"));
        };
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("5000"));
        QTest::keyClick(field, Qt::Key_Return);
        atTop();
        view->setFocus();
        Command(window, "ZoomInTitle")->trigger();
        atTop();
        Segment(window, "pdfZoomSegOutlet", 1)->trigger();
        atTop();
        QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
        atTop();
        Wheel(view, view->viewport()->rect().center(), 360, Qt::ControlModifier);
        atTop();
        // Zoom In steps up to the limit and no further.
        view->setScaleFactor(PageView::kMaxScale / 1.1);
        QVERIFY(Command(window, "ZoomInTitle")->isEnabled());
        Command(window, "ZoomInTitle")->trigger();
        atTop();

        view->setScaleFactor(PageView::kMinScale);
        QVERIFY(!Command(window, "ZoomOutTitle")->isEnabled());
        QVERIFY(!Segment(window, "pdfZoomSegOutlet", 0)->isEnabled());
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
        Wheel(view, view->viewport()->rect().center(), -360, Qt::ControlModifier);
        QCOMPARE(view->scaleFactor(), PageView::kMinScale);
    }

    // At the largest scale a page is far larger than the images kept: the part in view is drawn.
    void aPageAtTheLargestScaleShowsThePartInView() {
        DocumentWindow *window = Open(QSize(700, 500));
        QVERIFY(window);
        PageView *view = window->pageView();
        view->setScaleFactor(PageView::kMaxScale);
        // The start of the heading at the top left of the view.
        const QPoint heading = ViewPoint(view, 0, {96, 100});
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + heading.x());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + heading.y());
        const int painted = view->pagesPainted();
        QTRY_VERIFY_WITH_TIMEOUT(view->pagesPainted() > painted, 30000);
        const QImage shown = view->viewport()->grab().toImage();
        // The heading's first letters, in dark ink, fill much of the view.
        const int ink = CountPixels(shown, shown.rect(), [](QColor c) { return c.lightness() < 100; });
        QVERIFY2(ink > shown.width() * shown.height() / 20, qPrintable(QString::number(ink)));
    }

    void aLinkFollowedIsAPlaceToGoBackTo() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        PageView *view = window->pageView();
        QVERIFY(!Command(window, "doGoBack")->isEnabled());
        // A click is answered once the page's links have come in.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewPoint(view, 0, {110, 594}));
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 1, 30000);
        QVERIFY(Command(window, "doGoBack")->isEnabled());
        QVERIFY(Segment(window, "BackForwardSegOutlet", 0)->isEnabled());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ViewPoint(view, 1, {110, 594}));
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 2, 30000);
        Command(window, "doGoBack")->trigger();
        QCOMPARE(view->currentPage(), 1);
        Command(window, "doGoBack")->trigger();
        QCOMPARE(view->currentPage(), 0);
        QVERIFY(!Command(window, "doGoBack")->isEnabled());
        Command(window, "doGoForward")->trigger();
        QCOMPARE(view->currentPage(), 1);
    }

    // While a conversion runs the toolbar rests, and its items show it: their ink is greyed.
    void theToolbarLooksDisabledWhileAConversionRuns() {
        DocumentWindow *window = Open();
        QVERIFY(window);
        QToolBar *toolbar = window->findChild<QToolBar *>(QStringLiteral("toolbar"));
        QList<QWidget *> items = {
            window->findChild<SegmentedControl *>(QStringLiteral("pdfZoomSegOutlet"))->segmentButton(1),
            window->findChild<SegmentedControl *>(QStringLiteral("gotoSegmentedToolbarButton"))
                ->segmentButton(2),
            toolbar->widgetForAction(window->findChild<QAction *>(QStringLiteral("printButton")))};
        // Dark and mid-grey ink both count: a disabled item is drawn faint.
        const auto ink = [](QWidget *item) {
            const QImage image = item->grab().toImage();
            return CountPixels(image, image.rect(),
                               [](QColor c) { return c.alpha() > 128 && c.lightness() < 150; });
        };
        std::vector<int> before;
        for (QWidget *item : items) {
            QVERIFY(item && item->isEnabled());
            before.push_back(ink(item));
            QVERIFY(before.back() > 4);
        }
        window->BeginProgressSheet();
        for (size_t i = 0; i < size_t(items.size()); ++i) {
            QVERIFY(!items[int(i)]->isEnabled());
            QVERIFY2(ink(items[int(i)]) < before[i] / 4, qPrintable(items[int(i)]->objectName()));
        }
        window->EndProgressSheet();
        QVERIFY(items[0]->isEnabled());
    }

    void theToolbarKeepsItsItemsInPlaceWhenThePageNumberGainsADigit() {
        const std::filesystem::path file = m_Folder / "Long.xps";
        WriteSampleDocument(file, 12);
        DocumentWindow *window = OpenShown(file);
        QVERIFY(window);
        QToolBar *toolbar = window->findChild<QToolBar *>(QStringLiteral("toolbar"));
        const auto places = [toolbar] {
            std::vector<int> lefts;
            for (QAction *action : toolbar->actions())
                if (QWidget *widget = toolbar->widgetForAction(action))
                    lefts.push_back(widget->geometry().left());
            return lefts;
        };
        window->viewer()->GotoPageAtIndex(9);
        QTRY_COMPARE(Segment(window, "gotoSegmentedToolbarButton", 2)->text(), QStringLiteral("9"));
        QTest::qWait(50);
        const std::vector<int> before = places();
        QVERIFY(before.size() > 5);
        window->viewer()->GotoPageAtIndex(10);
        QCOMPARE(Segment(window, "gotoSegmentedToolbarButton", 2)->text(), QStringLiteral("10"));
        QTest::qWait(50);
        QCOMPARE(places(), before);
        // The widest number shows whole.
        window->viewer()->GotoPageAtIndex(12);
        QToolButton *number =
            window->findChild<SegmentedControl *>(QStringLiteral("gotoSegmentedToolbarButton"))
                ->segmentButton(2);
        QVERIFY(number->width() >= number->fontMetrics().horizontalAdvance(QStringLiteral("12")));
    }
};

QTEST_MAIN(PageViewDesktopTest)
#include "PageViewDesktopTest.moc"
