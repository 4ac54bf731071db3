// The application's menus on every window: started with no file, the Collections window says how to open a
// document and carries File, Bookmarks, Window and Help like the bookmarks and document windows; the Window
// menu lists the document windows and brings the one chosen to the front.
#include "application/Application.h"
#include "AppTestCase.h"
#include "SampleDocument.h"
#include "library/BookmarkController.h"
#include "library/ImageBrowserController.h"
#include "library/ImageBrowserView.h"
#include "viewer/DocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

namespace {

// Counts the failure alerts shown while it lives.
class FailureAlertCounter : public QObject {
public:
    FailureAlertCounter() { QApplication::instance()->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("OpenFailedAlert") &&
            qobject_cast<QMessageBox *>(watched))
            ++count;
        return false;
    }
};

QMenu *MenuTitled(QMenuBar *bar, const QString &title) {
    for (QAction *action : bar->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace

class ApplicationTest : public AppTestCase {
    Q_OBJECT

private:
    // The window of the kind with its menu bar.
    QWidget *Window(const QString &kind) {
        if (kind == QLatin1String("Collections")) {
            QWidget *window = m_Application->imageBrowserController();
            window->show();
            return window;
        }
        if (kind == QLatin1String("Bookmarks")) {
            m_Application->bookmarkController()->showWindow();
            return m_Application->bookmarkController();
        }
        return OpenShown();
    }
    static QMenuBar *Bar(QWidget *window) {
        if (auto *document = qobject_cast<DocumentWindow *>(window))
            return document->menuBar();
        return window->findChild<QMenuBar *>();
    }
    // The entries of the Window menu for the document windows, as the menu shows them.
    static QList<QAction *> WindowEntries(QWidget *window) {
        QMenu *menu = MenuTitled(Bar(window), QStringLiteral("&Window"));
        emit menu->aboutToShow();
        QList<QAction *> entries;
        for (QAction *action : menu->actions())
            if (action->objectName() == QLatin1String("documentWindowEntry"))
                entries.push_back(action);
        return entries;
    }

private slots:
    void initTestCase() {
        MakeSample("Folivo Sample.xps", 3);
        StartApplication();
    }
    void cleanup() {
        QVERIFY(CloseWindows());
        m_Application->imageBrowserController()->hide();
        m_Application->bookmarkController()->hide();
        ForgetViews();
    }
    void cleanupTestCase() { m_Application.reset(); }

    // First, while Collections is still empty.
    void startedWithNoFileCollectionsSaysHowToOpenADocument() {
        QVERIFY(m_Application->OpenAtStart({}));
        ImageBrowserController *collections = m_Application->imageBrowserController();
        QVERIFY(collections->isVisible());
        QLabel *message = collections->emptyMessage();
        QVERIFY(message->isVisible());
        QVERIFY(message->text().contains(QStringLiteral("File ▸ Open… (Ctrl+O)")));
        QVERIFY(message->geometry().intersects(collections->imageBrowser()->viewport()->rect()));
        QVERIFY(OpenShown());
        QVERIFY(!message->isVisible());
    }

    void everyWindowCarriesTheApplicationsMenus_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Collections") << "Collections";
        QTest::newRow("Bookmarks") << "Bookmarks";
        QTest::newRow("document") << "document";
    }
    void everyWindowCarriesTheApplicationsMenus() {
        QFETCH(QString, kind);
        QWidget *window = Window(kind);
        QVERIFY(window && window->isVisible());
        QMenuBar *bar = Bar(window);
        QVERIFY(bar && bar->isVisible());
        for (const char *title : {"&File", "&Bookmarks", "&Window", "&Help"})
            QVERIFY2(MenuTitled(bar, QString::fromUtf8(title)), title);
        QCOMPARE(bar->actions().last()->text(), QStringLiteral("&Help"));
        QMenu *file = MenuTitled(bar, QStringLiteral("&File"));
        const auto item = [file](const char *name) {
            for (QAction *action : file->actions())
                if (action->objectName() == QLatin1String(name))
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(item("OpenTitle") && item("QuitTitle"));
        QCOMPARE(item("OpenTitle")->text(), QStringLiteral("Open…"));
        QCOMPARE(item("OpenTitle")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(item("QuitTitle")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(MenuTitled(bar, QStringLiteral("&Help"))->actions().first()->shortcut(),
                 QKeySequence(Qt::Key_F1));

        // Ctrl+O typed in the window brings up the open panel.
        QVERIFY(Activate(window));
        QString panel;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&panel] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                panel = QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') +
                        modal->windowTitle();
                modal->close();
            }
        });
        closer.start(50);
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(WaitFor([&panel] { return !panel.isEmpty(); }, 20000));
        QCOMPARE(panel, QStringLiteral("QFileDialog Open…"));
        QVERIFY(Activate(window));

        // Ctrl+W closes the library window as it does a document's.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(WaitFor([window] { return !window->isVisible(); }));
    }

    void theWindowMenuListsTheDocumentWindowsAndBringsOneForward() {
        DocumentWindow *first = OpenShown();
        const std::filesystem::path other = m_Folder / "Second.xps";
        WriteSampleDocument(other, 2);
        DocumentWindow *second = OpenShown(other);
        QVERIFY(first && second);
        QWidget *collections = Window(QStringLiteral("Collections"));
        QVERIFY(Activate(first));

        for (QWidget *window : {static_cast<QWidget *>(first), static_cast<QWidget *>(second), collections}) {
            const QList<QAction *> entries = WindowEntries(window);
            QCOMPARE(entries.size(), 2);
            QCOMPARE(entries[0]->text(), first->windowTitle());
            QCOMPARE(entries[1]->text(), second->windowTitle());
            QCOMPARE(entries[0]->isChecked(), window == first);
            QCOMPARE(entries[1]->isChecked(), window == second);
        }
        WindowEntries(first)[1]->trigger();
        QVERIFY(WaitFor([second] { return QApplication::activeWindow() == second; }, 20000));
        WindowEntries(collections)[0]->trigger();
        QVERIFY(WaitFor([first] { return QApplication::activeWindow() == first; }, 20000));

        // A closed window leaves the list.
        second->close();
        QVERIFY(WaitFor([this] { return m_Application->windows().size() == 1; }));
        QCOMPARE(WindowEntries(first).size(), 1);
    }

    // Thousands of files that cannot be opened, asked by a later start or on the command line: the first
    // hundred are tried, one by one while the event loop goes on, and one alert names a few and counts all.
    void manyFilesThatCannotBeOpenedAreToldInOneAlert_data() {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("a later start") << false << false;
        QTest::newRow("the command line") << true << false;
        QTest::newRow("a drop on a window") << false << true;
    }
    void manyFilesThatCannotBeOpenedAreToldInOneAlert() {
        QFETCH(bool, atStart);
        QFETCH(bool, dropped);
        DocumentWindow *window = dropped ? OpenShown() : nullptr;
        if (dropped)
            QVERIFY(window);
        QStringList files;
        for (int i = 0; i < 5000; ++i)
            files.push_back(QString::fromStdString((m_Folder / "missing").string()) +
                            QStringLiteral("/Missing%1.xps").arg(i));
        FailureAlertCounter alerts;
        int turns = 0;
        QTimer loop;
        connect(&loop, &QTimer::timeout, [&] {
            if (!m_Application->openFailureAlert())
                ++turns;
        });
        loop.start(0);
        if (atStart) {
            QVERIFY(m_Application->OpenAtStart(files));
        } else if (dropped) {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString &file : files)
                urls.push_back(QUrl::fromLocalFile(file));
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(window, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(window, &drop);
        } else {
            m_Application->OpenRequested(files);
        }
        QVERIFY(WaitFor([&] { return m_Application->openFailureAlert(); }));
        loop.stop();
        // A request answered later does not hold the event loop.
        if (!atStart)
            QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
        QTest::qWait(100);
        QCOMPARE(alerts.count, 1);
        QMessageBox *alert = m_Application->openFailureAlert();
        QCOMPARE(alert->text(), QStringLiteral("5000 documents could not be opened."));
        QStringList names;
        for (int i = 0; i < 10; ++i)
            names.push_back(QStringLiteral("“Missing%1.xps”").arg(i));
        QCOMPARE(
            alert->informativeText(),
            names.join(QStringLiteral(", ")) +
                QStringLiteral(" and 4990 more.\n\nEach is not an XPS or OpenXPS document, is damaged, or "
                               "cannot be read.\n\nAt most 100 documents are opened at a time; the other "
                               "4900 were not opened."));
        QCOMPARE(m_Application->windows().size(), size_t(dropped ? 1 : 0));
        alert->close();
        QVERIFY(WaitFor([this] { return !m_Application->openFailureAlert(); }));
        if (window) {
            window->close();
            QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));
        }
    }
};

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
