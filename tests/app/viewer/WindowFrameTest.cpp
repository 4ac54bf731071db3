// The window's frame in the view state: a file reopens with its window exactly where it was closed, however
// often, and a frame saved off the screen comes back onto it. The tests run offscreen, and once more on a
// virtual X display under a window manager (run-under-window-manager.sh), where the windows have its frame.
#include "AppTestCase.h"
#include "application/Application.h"
#include "controls/ScreenFit.h"
#include "viewer/DocumentWindow.h"
#include "viewer/ViewState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

class WindowFrameTest : public AppTestCase {
    Q_OBJECT

private:
    static bool UnderWindowManager() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    // Opens the sample and waits until its window stands where it is placed: under a window manager, until
    // the manager has put its frame around it and the window has heard where.
    DocumentWindow *OpenPlaced() {
        DocumentWindow *window = OpenShown();
        if (window && UnderWindowManager()) {
            if (!WaitFor([window] { return window->frameGeometry() != window->geometry(); }, 10000))
                return nullptr;
            QTest::qWait(500);
        }
        return window;
    }

    QVariant Saved(const char *key) const { return GetUserPreference(m_Sample, QString::fromLatin1(key)); }

private slots:
    void initTestCase() {
        MakeSample("Folivo Sample.xps");
        StartApplication();
    }
    void init() { ForgetViews(); }
    void cleanup() { QVERIFY(CloseWindows()); }
    void cleanupTestCase() { m_Application.reset(); }

    void aWindowReopensWhereItWasClosed() {
        DocumentWindow *window = OpenPlaced();
        QVERIFY(window);
        const QRect area = window->screen()->availableGeometry();
        const QPoint place = area.topLeft() + QPoint(137, 61);
        const QSize size(640, 480);
        window->resize(size);
        window->move(place);
        QVERIFY(WaitFor([&] { return window->pos() == place && window->size() == size; }, 10000));
        for (int reopen = 1; reopen <= 4; ++reopen) {
            QVERIFY(CloseWindows());
            QCOMPARE(Saved("DocumentDisplayX"), QVariant(qlonglong(place.x())));
            QCOMPARE(Saved("DocumentDisplayY"), QVariant(qlonglong(place.y())));
            QCOMPARE(Saved("DocumentDisplayWidth"), QVariant(qlonglong(size.width())));
            QCOMPARE(Saved("DocumentDisplayHeight"), QVariant(qlonglong(size.height())));
            window = OpenPlaced();
            QVERIFY(window);
            QVERIFY2(window->pos() == place && window->size() == size,
                     qPrintable(QStringLiteral("reopen %1: %2,%3 %4x%5")
                                    .arg(reopen)
                                    .arg(window->pos().x())
                                    .arg(window->pos().y())
                                    .arg(window->width())
                                    .arg(window->height())));
            QVERIFY(window->isVisible());
        }
    }

    // Saved where no screen is (a screen unplugged, or a frame that crept away): the window comes back
    // with its title bar inside the available area.
    void aFrameOffTheScreenComesBackOntoIt_data() {
        QTest::addColumn<QRect>("saved");
        QTest::newRow("above and left") << QRect(-900, -700, 640, 480);
        QTest::newRow("just above") << QRect(40, -49, 640, 480);
        QTest::newRow("below and right") << QRect(9000, 7000, 640, 480);
        QTest::newRow("far left") << QRect(-3000, 100, 640, 480);
    }
    void aFrameOffTheScreenComesBackOntoIt() {
        QFETCH(QRect, saved);
        SetUserPreferences(m_Sample, {{QStringLiteral("DocumentDisplayX"), qlonglong(saved.x())},
                                      {QStringLiteral("DocumentDisplayY"), qlonglong(saved.y())},
                                      {QStringLiteral("DocumentDisplayWidth"), qlonglong(saved.width())},
                                      {QStringLiteral("DocumentDisplayHeight"), qlonglong(saved.height())}});
        DocumentWindow *window = OpenPlaced();
        QVERIFY(window);
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const QString where = QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(area.x())
                                  .arg(area.y())
                                  .arg(area.width())
                                  .arg(area.height());
        QVERIFY2(frame.top() >= area.top(), qPrintable(where));
        QVERIFY2(frame.top() + kFrameAllowanceHeight <= area.bottom() + 1, qPrintable(where));
        QVERIFY2(frame.left() + kVisibleTitleWidth <= area.right() + 1, qPrintable(where));
        QVERIFY2(frame.right() + 1 - kVisibleTitleWidth >= area.left(), qPrintable(where));
        // The size is kept as it was saved.
        QCOMPARE(window->size(), saved.size());
    }
};

QTEST_MAIN(WindowFrameTest)
#include "WindowFrameTest.moc"
