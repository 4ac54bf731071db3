// Quitting while conversions run: every window closes, every conversion is cancelled and leaves nothing
// behind, and the event loop ends at once; Ctrl+Q quits from the library windows too; the menus stay usable
// under the progress sheet, whose bar counts the pages.
#include "AppTestCase.h"
#include "FileBytes.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "application/Application.h"
#include "core/EngineLock.h"
#include "library/BookmarkController.h"
#include "library/ImageBrowserController.h"
#include "viewer/ConversionPanel.h"
#include "viewer/DocumentWindow.h"
#include "viewer/ProgressSheet.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <mutex>

// Long enough for a loaded sanitizer build; a quit that never comes runs past it.
constexpr int kQuitBound = 20000;

class QuitTest : public AppTestCase {
    Q_OBJECT

private:
    // Runs the application's event loop with `step` first; the code it ended with, or -1 when it did not end
    // within the time.
    static int RunApplicationLoop(const std::function<void()> &step, int milliseconds) {
        QTimer::singleShot(0, step);
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        timeout.start(milliseconds);
        return QCoreApplication::exec();
    }
    static QAction *Quit(DocumentWindow *window) {
        return window->findChild<QAction *>(QStringLiteral("QuitTitle"));
    }
    // Starts Save As PDF into the folder through its panel.
    static void StartSaveAsPDF(DocumentWindow *window, const std::filesystem::path &folder) {
        window->findChild<QAction *>(QStringLiteral("SaveAsPDFTitle"))->trigger();
        QVERIFY(window->conversionPanel());
        window->conversionPanel()
            ->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))
            ->setText(QString::fromStdString(folder.string()));
        window->conversionPanel()->accept();
    }

private slots:
    void initTestCase() { MakeSample("Sample.xps", 6); }
    // Quitting is for good: each test has an application of its own.
    void init() {
        m_Application.reset();
        StartApplication();
    }
    void cleanup() {
        CloseWindows();
        m_Application.reset();
    }

    void quitFromAnotherWindowEndsAViewingConversionAndEveryWindow() {
        DocumentWindow *shown = OpenShown();
        QVERIFY(shown);
        const std::filesystem::path other = m_Folder / "Other.xps";
        WriteSampleDocument(other, 3);
        // The engine is held, so the second document is caught in the middle of its conversion.
        std::unique_lock<std::recursive_mutex> engine(EngineLock());
        QPointer<DocumentWindow> converting = m_Application->OpenFile(other);
        QVERIFY(converting);
        QVERIFY(WaitFor([&] { return converting->progressSheet()->isVisible(); }));

        const int code = RunApplicationLoop(
            [&] {
                Quit(shown)->trigger();
                engine.unlock();
            },
            kQuitBound);
        QCOMPARE(code, 0);
        QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }, kQuitBound));
        QVERIFY(converting.isNull());
        // Only the first document's PDF is in the cache; the cancelled one left nothing.
        QCOMPARE(FileNames(m_Home->CacheFolder()).size(), size_t(1));
    }

    void menusOpenAndQuitAnswersWhileAnExportRuns() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        std::unique_lock<std::recursive_mutex> engine(EngineLock());
        StartSaveAsPDF(window, out.Path());
        ProgressSheet *sheet = window->progressSheet();
        QVERIFY(WaitFor([sheet] { return sheet->isVisible(); }));

        // The File menu opens under the sheet.
        QMenuBar *bar = window->menuBar();
        QAction *file = bar->actions().front();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        QTRY_VERIFY_WITH_TIMEOUT(file->menu()->isVisible(), kQuitBound);
        file->menu()->close();

        // Ctrl+Q typed while the sheet has the focus quits, cancelling the export.
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        const int code = RunApplicationLoop(
            [&] {
                QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
                engine.unlock();
            },
            kQuitBound);
        QCOMPARE(code, 0);
        QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }, kQuitBound));
        QVERIFY(FileNames(out.Path()).empty());
    }

    void ctrlQQuitsFromALibraryWindowAlone_data() {
        QTest::addColumn<bool>("bookmarks");
        QTest::newRow("Collections") << false;
        QTest::newRow("Bookmarks") << true;
    }
    // Started with no file, only Collections is on screen; the bookmarks window may be the only one left.
    void ctrlQQuitsFromALibraryWindowAlone() {
        QFETCH(bool, bookmarks);
        QVERIFY(m_Application->OpenAtStart({}));
        QWidget *library = m_Application->imageBrowserController();
        if (bookmarks) {
            m_Application->bookmarkController()->showWindow();
            library->close();
            library = m_Application->bookmarkController();
        }
        QVERIFY(library->isVisible());
        QVERIFY(m_Application->windows().empty());
        library->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(library));

        bool aboutToQuit = false;
        connect(qApp, &QCoreApplication::aboutToQuit, library, [&aboutToQuit] { aboutToQuit = true; });
        const int code = RunApplicationLoop(
            [library] { QTest::keyClick(library, Qt::Key_Q, Qt::ControlModifier); }, kQuitBound);
        QCOMPARE(code, 0);
        QVERIFY(aboutToQuit);
        QVERIFY(!library->isVisible());
    }

    // Cancelling an export closes its window; when that was the last one the application ends, as after
    // Ctrl+W, once the conversion thread has stopped.
    void aCancelledExportThatClosesTheLastWindowEndsTheApplication() {
        QPointer<DocumentWindow> window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        std::unique_lock<std::recursive_mutex> engine(EngineLock());
        StartSaveAsPDF(window, out.Path());
        QVERIFY(WaitFor([&] { return window->progressSheet()->isVisible(); }));
        const int code = RunApplicationLoop(
            [&] {
                emit window->progressSheet()->cancelRequested();
                engine.unlock();
            },
            kQuitBound);
        QCOMPARE(code, 0);
        QVERIFY(WaitFor([&] { return window.isNull(); }, kQuitBound));
        QVERIFY(FileNames(out.Path()).empty());
    }

    // The same holds for Collections closed as the last window.
    void closingCollectionsLastEndsTheApplication() {
        QVERIFY(m_Application->OpenAtStart({}));
        QWidget *collections = m_Application->imageBrowserController();
        QVERIFY(collections->isVisible());
        const int code = RunApplicationLoop([collections] { collections->hide(); }, kQuitBound);
        QCOMPARE(code, 0);
    }

    void theBarCountsThePagesDoneOfAll() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->BeginProgressSheet();
        window->ResetPageProcessingProgressBar(36, QStringLiteral("Reading…"));
        for (int page = 1; page <= 30; ++page)
            window->UpdatePageProgressStatus(QStringLiteral("Reading page %1").arg(page));
        auto *bar = window->progressSheet()->findChild<QProgressBar *>();
        QVERIFY(bar->isTextVisible());
        QCOMPARE(bar->text(), QStringLiteral("30 of 36"));
        QCOMPARE(window->progressSheet()->label(), QStringLiteral("Reading page 30"));
        window->EndProgressSheet();
    }
};

QTEST_MAIN(QuitTest)
#include "QuitTest.moc"
