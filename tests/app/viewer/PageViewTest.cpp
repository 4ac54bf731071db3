// Selecting page text as a person does: a drag over a page selects the words from the press to the pointer
// and draws them marked, Ctrl+C copies them as plain text, Ctrl+A selects the text of the page shown, a
// click clears the selection; Edit > Copy and Select All follow it.
#include "viewer/PageView.h"
#include "AppTestCase.h"
#include "application/Application.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QtTest>

class PageViewTest : public AppTestCase {
    Q_OBJECT

private:
    // A point given in the sample's page units (1/96 inch) as a point of the view's viewport.
    static QPoint ViewPoint(PageView *view, int page, QPointF xps) {
        const QRect rect = view->pageRect(page);
        const QSizeF size = view->pageSizes()[size_t(page)];
        const QPointF points = xps * 0.75;
        return QPoint(int(rect.left() + points.x() * rect.width() / size.width()),
                      int(rect.top() + points.y() * rect.height() / size.height()));
    }
    static void Mouse(PageView *view, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget *target = view->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void Drag(PageView *view, QPoint from, QPoint to) {
        Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    static QAction *Command(DocumentWindow *window, const char *name) {
        window->viewer()->validateAll();
        return window->findChild<QAction *>(QString::fromLatin1(name));
    }
    DocumentWindow *ActiveWindow() {
        DocumentWindow *window = OpenShown();
        if (!window)
            return nullptr;
        return Activate(window) ? window : nullptr;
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

    void aDragSelectsTheWordsAndCtrlCCopiesThemAsPlainText() {
        DocumentWindow *window = ActiveWindow();
        QVERIFY(window);
        PageView *view = window->pageView();
        QVERIFY(!Command(window, "copy")->isEnabled());

        // From the left of the heading to past the end of the line below it.
        Drag(view, ViewPoint(view, 0, {80, 120}), ViewPoint(view, 0, {600, 175}));
        const QString expected = QStringLiteral("Folivo sample document\nPage 1 of 4");
        // Once the page's words have come in.
        QTRY_COMPARE(view->selectedText(), expected);
        // Marked line by line.
        QCOMPARE(view->selectedTextAreas().size(), size_t(2));
        QVERIFY(Command(window, "copy")->isEnabled());

        // The selected words are drawn marked: the heading's ground is no longer white.
        const QImage shown = view->viewport()->grab().toImage();
        const QRect heading(ViewPoint(view, 0, {100, 105}), ViewPoint(view, 0, {300, 135}));
        QVERIFY(CountPixels(shown, heading, [](QColor c) { return c == Qt::white; }) < heading.width());

        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});

        // A drag the other way selects the same words.
        Drag(view, ViewPoint(view, 0, {600, 175}), ViewPoint(view, 0, {80, 120}));
        QCOMPARE(view->selectedText(), expected);

        // A click clears the selection.
        const QPoint blank = ViewPoint(view, 0, {700, 1000});
        Mouse(view, QEvent::MouseButtonPress, blank, Qt::LeftButton);
        Mouse(view, QEvent::MouseButtonRelease, blank, Qt::NoButton);
        QVERIFY(!view->hasSelectedText());
        QVERIFY(!Command(window, "copy")->isEnabled());
    }

    void ctrlASelectsTheTextOfThePageShownAndTheEditMenuHoldsCopyAndSelectAll() {
        DocumentWindow *window = ActiveWindow();
        QVERIFY(window);
        window->viewer()->GotoPageAtIndex(2);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTRY_VERIFY(window->pageView()->hasSelectedText());
        const QString text = window->pageView()->selectedText();
        QVERIFY2(text.startsWith(QStringLiteral("Folivo sample document\nPage 2 of 4\nThis page is drawn")),
                 qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("Visit example.org")));

        QMenu *edit = nullptr;
        for (QAction *action : window->menuBar()->actions())
            if (action->text() == QLatin1String("&Edit"))
                edit = action->menu();
        QVERIFY(edit);
        QAction *copy = edit->actions().value(0);
        QAction *selectAll = edit->actions().value(1);
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(selectAll->text(), QStringLiteral("Select All"));
        QCOMPARE(selectAll->shortcut(), QKeySequence(QKeySequence::SelectAll));
        QGuiApplication::clipboard()->clear();
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }
};

QTEST_MAIN(PageViewTest)
#include "PageViewTest.moc"
