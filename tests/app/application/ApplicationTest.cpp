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
#include <QLineEdit>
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

// The texts of the failure alerts on screen.
QStringList VisibleFailureAlerts() {
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *alert = qobject_cast<QMessageBox *>(widget);
            alert && alert->objectName() == QLatin1String("OpenFailedAlert") && alert->isVisible())
            texts.push_back(alert->text());
    return texts;
}

// Runs the action, which brings up the open panel, and answers the panel: with the file, or cancelled when
// there is none; returns the folder the panel started in.
QString RunOpenPanel(QAction *open, const std::filesystem::path &chosen = {}) {
    QString folder;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!panel)
            return;
        if (folder.isEmpty())
            folder = panel->directory().absolutePath();
        if (chosen.empty()) {
            panel->reject();
            return;
        }
        // As a user types the file's whole path where the panel takes a name.
        panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString(chosen.string()));
        QMetaObject::invokeMethod(panel, "accept");
    });
    answerer.start(20);
    open->trigger();
    return folder;
}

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
        // What a failed test left on screen.
        if (QMessageBox *alert = m_Application->openFailureAlert())
            alert->close();
        QVERIFY(WaitFor([this] { return !m_Application->openFailureAlert(); }));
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
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < 5000; ++i)
            files.push_back(m_Folder / "missing" / ("Missing" + std::to_string(i) + ".xps"));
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
            for (const std::filesystem::path &file : files)
                urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(window, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(window, &drop);
        } else {
            m_Application->OpenRequested({files});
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

    // One alert at a time tells what failed: requests that fail a second apart, or back to back, leave the
    // alert of the last one alone on screen.
    void oneFailureAlertAtATime() {
        const auto missing = [this](int i) {
            return m_Folder / "missing" / ("Gone" + std::to_string(i) + ".xps");
        };
        const auto alertOf = [](int i) {
            return QStringList{QStringLiteral("The document “Gone%1.xps” could not be opened.").arg(i)};
        };
        for (int i = 0; i < 5; ++i) {
            m_Application->OpenRequested({{missing(i)}});
            QTest::qWait(1000);
            QCOMPARE(VisibleFailureAlerts(), alertOf(i));
        }
        for (int i = 5; i < 15; ++i)
            m_Application->OpenRequested({{missing(i)}});
        QVERIFY(WaitFor([&] { return VisibleFailureAlerts().contains(alertOf(14).front()); }));
        QTest::qWait(200);
        QCOMPARE(VisibleFailureAlerts(), alertOf(14));
        QCOMPARE(m_Application->openFailureAlert()->text(), alertOf(14).front());
        m_Application->openFailureAlert()->close();
        QVERIFY(WaitFor([] { return VisibleFailureAlerts().isEmpty(); }));
    }

    // An alert names a file as file managers show it: bytes that are no UTF-8 as U+FFFD, a long name
    // shortened in the middle, however long the path.
    void alertsShowNamesShortAndAsFileManagersDo_data() {
        QTest::addColumn<QByteArray>("folders");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a short name") << QByteArray() << QByteArray("Report.xps") << "Report.xps";
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray() << QByteArray("bad\xff\xfename.xps") << "bad\uFFFD\uFFFDname.xps";
        QTest::newRow("a long name") << QByteArray()
                                     << QByteArray(30, 'a') + QByteArray(26, 'b') + QByteArray(".xps")
                                     << QString(24, QLatin1Char('a')) + QStringLiteral("…") +
                                            QString(21, QLatin1Char('b')) + QStringLiteral(".xps");
        QTest::newRow("a name of 1 MiB")
            << QByteArray() << QByteArray((1 << 20) - 4, 'n') + QByteArray(".xps")
            << QString(24, QLatin1Char('n')) + QStringLiteral("…") + QString(21, QLatin1Char('n')) +
                   QStringLiteral(".xps");
        QTest::newRow("1 MiB of folders")
            << QByteArray("a/").repeated(1 << 19) << QByteArray("Deep.xps") << "Deep.xps";
        QTest::newRow("a character of two halves at the cut")
            << QByteArray()
            << QByteArray(23, 'x') + QByteArray("\xf0\x9f\x98\x80") + QByteArray(40, 'y') + QByteArray(".xps")
            << QString(23, QLatin1Char('x')) + QStringLiteral("…") + QString(21, QLatin1Char('y')) +
                   QStringLiteral(".xps");
    }
    void alertsShowNamesShortAndAsFileManagersDo() {
        QFETCH(QByteArray, folders);
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        const std::filesystem::path file = m_Folder / "missing" / (folders + name).toStdString();
        m_Application->OpenRequested({{file}});
        QVERIFY(WaitFor([this] { return m_Application->openFailureAlert(); }));
        QCOMPARE(m_Application->openFailureAlert()->text(),
                 QStringLiteral("The document “%1” could not be opened.").arg(shown));
        m_Application->openFailureAlert()->close();
        QVERIFY(WaitFor([this] { return !m_Application->openFailureAlert(); }));
    }

    // File > Open starts in the folder of the document in front, else in the folder last chosen from.
    void theOpenPanelStartsInTheFrontDocumentsFolderOrTheLastUsed() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        const QString folder = QString::fromStdString(m_Folder.Path().string());
        QAction *open = window->findChild<QAction *>(QStringLiteral("OpenTitle"));
        QCOMPARE(RunOpenPanel(open), folder);

        const std::filesystem::path elsewhere = m_Folder / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        WriteSampleDocument(elsewhere / "Chosen.xps", 2);
        QCOMPARE(RunOpenPanel(open, elsewhere / "Chosen.xps"), folder);
        QVERIFY(WaitFor([this] { return m_Application->windows().size() == 2; }));

        QVERIFY(CloseWindows());
        QWidget *collections = Window(QStringLiteral("Collections"));
        QCOMPARE(RunOpenPanel(collections->findChild<QAction *>(QStringLiteral("OpenTitle"))),
                 QString::fromStdString(elsewhere.string()));
    }
};

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
