// The per-file view state: a round trip through a real defaults file, damaged and hand-edited files, and
// the limit of 20 files.
#include "viewer/ViewState.h"
#include "AppTestCase.h"
#include "FileBytes.h"
#include "SampleDocument.h"
#include "application/Application.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"
#include "viewer/SidebarSplitView.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSplitter>
#include <QtTest>

// Each test starts from ForgetViews and ends with its windows and any defaults alerts closed, so
// an alert left by one test is never counted by the next one's CloseDefaultsAlerts.
class ViewStateTest : public AppTestCase {
    Q_OBJECT

private:
    // With no path it reads the sample's entry. It gives an empty map when the defaults file
    // cannot be read as a property list, or has no "Queltofilesinfo" map or no entry for the file,
    // so callers can test for a key without checking each step.
    QVariantMap Entry(const std::filesystem::path &file = {}) const {
        const std::optional<QVariant> root = ReadPropertyList(QString::fromStdString(m_Home->DefaultsFile()));
        const QString key = QString::fromStdString((file.empty() ? m_Sample : file).string());
        return root ? root->toMap().value("Queltofilesinfo").toMap().value(key).toMap() : QVariantMap();
    }
    // Creates the folder first so that raw bytes can be laid down in place of the defaults file
    // even before the application has written it.
    void WriteDefaults(const QByteArray &bytes) {
        std::filesystem::create_directories(m_Home->DefaultsFile().parent_path());
        QFile file(QString::fromStdString(m_Home->DefaultsFile()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Closes the alerts about the defaults file; how many were shown.
    static int CloseDefaultsAlerts() {
        // Alerts may be posted rather than shown at once, so pending events are handled before the
        // top-level widgets are searched.
        QCoreApplication::processEvents();
        int shown = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("DefaultsDamagedAlert") && widget->isVisible()) {
                ++shown;
                widget->close();
            }
        return shown;
    }

private slots:
    void initTestCase() {
        // The sample is made once, before the application starts, and every test opens that same
        // file unless it names another.
        MakeSample("Sample.xps", 6);
        StartApplication();
    }
    void init() { ForgetViews(); }
    void cleanup() {
        CloseWindows();
        CloseDefaultsAlerts();
    }

    // After the close, the test checks both the saved entry and the view rebuilt from it.
    // GotoPageAtIndex(4) is saved as PDFPageIndex 4 and comes back as currentPage 3, so the stored
    // index runs one ahead of the zero-based current page.
    void theViewComesBackAsItWasLeft() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        DocumentViewer *viewer = window->viewer();
        // A file seen for the first time shows the thumbnails at page 1, fitted.
        QCOMPARE(viewer->sidebar()->selectedTabIdentifier(), 2);
        QVERIFY(viewer->sidebarShown());
        QCOMPARE(window->pageView()->currentPage(), 0);
        QVERIFY(window->pageView()->autoScales());
        viewer->GotoPageAtIndex(4);
        viewer->setDisplayMode(kTwoUp);
        window->pageView()->setScaleFactor(0.75);
        window->pageView()->setDisplaysPageBreaks(false);
        viewer->ShowOutlineTab();
        window->resize(820, 700);
        window->close();
        QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));

        const QVariantMap entry = Entry();
        QCOMPARE(entry.value("PDFPageIndex"), QVariant(qlonglong(4)));
        QCOMPARE(entry.value("PDFZoomFactor"), QVariant(0.75));
        QCOMPARE(entry.value("PDFDisplayMode"), QVariant(qlonglong(2)));
        QCOMPARE(entry.value("PDFDisplayAsBook"), QVariant(false));
        QCOMPARE(entry.value("PDFDisplayAsPageBreak"), QVariant(false));
        QCOMPARE(entry.value("DocumentDisplayWidth"), QVariant(qlonglong(820)));
        QCOMPARE(entry.value("DocumentDisplayHeight"), QVariant(qlonglong(700)));
        // The display type is saved in the file's entry and also as a default of its own, which is
        // what lets a file never opened before follow the window closed last.
        QCOMPARE(entry.value("DocumentDisplayType"), QVariant(qlonglong(1)));
        QCOMPARE(entry.value("updated at").typeId(), QMetaType::QDateTime);
        QCOMPARE(GetUserDefault("DocumentDisplayType"), QVariant(qlonglong(1)));

        window = OpenShown();
        QVERIFY(window);
        QCOMPARE(window->pageView()->currentPage(), 3);
        QCOMPARE(window->pageView()->scaleFactor(), 0.75);
        QCOMPARE(window->pageView()->displayMode(), int(kTwoUp));
        QVERIFY(!window->pageView()->displaysPageBreaks());
        // The outline tab chosen before closing comes back as tab 1, where a first opening showed
        // tab 2.
        QCOMPARE(window->viewer()->sidebar()->selectedTabIdentifier(), 1);
        QCOMPARE(window->size(), QSize(820, 700));

        // A hidden sidebar is remembered as 4, and a new file follows the window closed last.
        window->viewer()->ShowContentView();
        window->close();
        QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));
        // With the content view alone, the saved type goes from 1 to 4, and the next window opens
        // with its sidebar hidden.
        QCOMPARE(Entry().value("DocumentDisplayType"), QVariant(qlonglong(4)));
        window = OpenShown();
        QVERIFY(!window->viewer()->sidebarShown());
        QVERIFY(window->viewer()->sidebar()->isHidden());
    }

    // Files whose names differ only in a byte that is no UTF-8 each come back at their own page, and an
    // entry written under a name in UTF-8 before is read as it was.
    void namesThatDifferOnlyInBytesThatAreNoUTF8KeepTheirOwnView() {
        // The first two names differ in a single byte and are not valid UTF-8. The third is the
        // UTF-8 name whose entry is seeded below as if an earlier run had written it.
        const std::filesystem::path first = m_Folder / std::string("na\xefve.xps");
        const std::filesystem::path second = m_Folder / std::string("na\xeeve.xps");
        const std::filesystem::path earlier = m_Folder / std::string("na\xc3\xafve.xps");
        for (const std::filesystem::path &file : {first, second, earlier})
            std::filesystem::copy_file(m_Sample, file, std::filesystem::copy_options::overwrite_existing);
        // The seeded entry says PDFPageIndex 6, so the third case expects currentPage 5 without
        // that file ever having been left at a page.
        SetUserDefault("Queltofilesinfo",
                       QVariantMap{{QString::fromStdString(earlier.string()),
                                    QVariantMap{{"PDFPageIndex", qlonglong(6)},
                                                {"updated at", QDateTime::currentDateTimeUtc()}}}});
        const auto leaveAt = [this](const std::filesystem::path &file, int page) {
            DocumentWindow *window = OpenShown(file);
            QVERIFY(window);
            window->viewer()->GotoPageAtIndex(page);
            window->close();
            QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));
        };
        leaveAt(first, 5);
        leaveAt(second, 2);
        const struct {
            std::filesystem::path file;
            int page;
        } cases[] = {{first, 5}, {second, 2}, {earlier, 6}};
        for (const auto &expected : cases) {
            DocumentWindow *window = OpenShown(expected.file);
            QVERIFY(window);
            QCOMPARE(window->pageView()->currentPage() + 1, expected.page);
            window->close();
            QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));
        }
        // Three entries means neither of the non-UTF-8 names was folded into the other or into the
        // UTF-8 name's key.
        QCOMPARE(GetUserDefault("Queltofilesinfo").toMap().size(), 3);
    }

    void sidebarWidthIsSavedOnlyAbove150() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        SidebarSplitView *split = window->viewer()->splitView();
        split->setSizes({150, split->width() - 150});
        // QSplitter::setSizes does not emit splitterMoved, so the test emits it by hand to reach
        // the code that saves the width. At 150 nothing is stored; at 210 the value 210.0 is.
        emit split->splitterMoved(150, 1);
        QVERIFY(!Entry().contains("SidebarWidthName"));
        split->setSizes({210, split->width() - 210});
        emit split->splitterMoved(210, 1);
        QCOMPARE(Entry().value("SidebarWidthName"), QVariant(210.0));
        // Dragging below the minimum stops at 150, beyond half the window at half.
        split->setSizes({40, split->width() - 40});
        // A 40-pixel sidebar is raised to DocumentSidebar::kMinimumWidth, and a request for 5000
        // is held to half of the split view's width.
        QCOMPARE(window->viewer()->sidebar()->width(), DocumentSidebar::kMinimumWidth);
        split->setSidebarWidth(5000);
        QCOMPARE(split->sizes().value(0), split->width() / 2);
    }

    void theSidebarFollowsTheWindowUpTo255() {
        // The expected values match a width that grows with the window, within bounds. 200 × 880 /
        // 800 gives 220. 200 × 1200 / 800 would give 300 but is held at 255. 200 × 400 / 800 would
        // give 100 but is raised to 150. A width of 300, already past 255, is left as it is.
        QCOMPARE(SidebarSplitView::ResizedSidebarWidth(200, 800, 1200), 255);
        QCOMPARE(SidebarSplitView::ResizedSidebarWidth(200, 800, 880), 220);
        QCOMPARE(SidebarSplitView::ResizedSidebarWidth(200, 800, 400), 150);
        QCOMPARE(SidebarSplitView::ResizedSidebarWidth(300, 800, 1200), 300);
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->resize(800, 700);
        QCoreApplication::processEvents();
        SidebarSplitView *split = window->viewer()->splitView();
        // Each case first puts the window back to 800 wide, so the sidebar width set next is
        // measured against the same starting window.
        for (const auto &[width, expected] : {std::pair{200, 255}, std::pair{300, 300}}) {
            window->resize(800, 700);
            QCoreApplication::processEvents();
            split->setSidebarWidth(width);
            QCOMPARE(split->sidebarWidth(), width);
            window->resize(800 + split->width() / 2, 700);
            QCoreApplication::processEvents();
            QCOMPARE(split->sidebarWidth(), expected);
        }
        // A hidden sidebar stays hidden.
        window->viewer()->ShowContentView();
        // Once the sidebar is hidden, widening or narrowing the window leaves its width at 0
        // rather than bringing it back.
        window->resize(700, 700);
        QCoreApplication::processEvents();
        QCOMPARE(split->sidebarWidth(), 0);
        QVERIFY(!window->viewer()->sidebarShown());
    }

    void damagedOrHandEditedDefaultsFallBack_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The explicit length keeps the bytes after the leading zero byte, where the one-argument
        // QByteArray constructor would stop.
        QTest::newRow("garbage") << QByteArray("\x00\x01not a property list", 22);
        QTest::newRow("truncated") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Quel");
        QTest::newRow("array root") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
        // A hand-edited file with the right keys but wrong value types: strings and a boolean
        // where numbers belong, and a display mode of 77. Each of these must give way to the
        // default.
        QTest::newRow("wrong types")
            << ("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DocumentDisplayType</key>"
                "<string>x</string><key>Queltofilesinfo</key><dict><key>" +
                QByteArray::fromStdString(m_Sample.string()) +
                "</key><dict><key>PDFPageIndex</key><string>9</string><key>PDFZoomFactor</key><string>big</"
                "string>"
                "<key>PDFDisplayMode</key><integer>77</integer><key>DocumentDisplayWidth</key><true/>"
                "</dict></dict></dict></plist>");
    }
    void damagedOrHandEditedDefaultsFallBack() {
        QFETCH(QByteArray, bytes);
        WriteDefaults(bytes);
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Whatever the bytes, the window opens as a new file would: page 0, scaled to fit, single
        // page continuous, thumbnails tab.
        QCOMPARE(window->pageView()->currentPage(), 0);
        QVERIFY(window->pageView()->autoScales());
        QCOMPARE(window->pageView()->displayMode(), int(kSinglePageContinuous));
        QCOMPARE(window->viewer()->sidebar()->selectedTabIdentifier(), 2);
        window->viewer()->GotoPageAtIndex(2);
        window->close();
        QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));
        // The page left is still saved afterwards, so an unreadable or mistyped file is not left
        // blocking later saves.
        QCOMPARE(Entry().value("PDFPageIndex"), QVariant(qlonglong(2)));
    }

    void defaultsThatCannotBeReadAreKeptAndToldOnce_data() {
        QTest::addColumn<StoreStandIn>("standIn");
        QTest::newRow("cut short") << StoreStandIn::CutShort;
        QTest::newRow("nested 200,000 deep") << StoreStandIn::NestedTooDeep;
        QTest::newRow("folder") << StoreStandIn::Folder;
        QTest::newRow("FIFO") << StoreStandIn::FIFO;
    }
    void defaultsThatCannotBeReadAreKeptAndToldOnce() {
        QFETCH(StoreStandIn, standIn);
        const std::filesystem::path defaults = m_Home->DefaultsFile();
        // Copies kept by the tests before.
        std::filesystem::create_directories(defaults.parent_path());
        // Removes copies set aside by earlier rows, so the comparison with the set-aside file
        // below can only match this row's bytes.
        for (const auto &entry : std::filesystem::directory_iterator(defaults.parent_path()))
            if (entry.path().filename().string().starts_with("Defaults damaged"))
                std::filesystem::remove(entry.path());
        MakeStoreStandIn(defaults, standIn);
        // The original bytes are taken before any window opens, because a regular file is replaced
        // once the state is saved. A folder or FIFO has no bytes to keep.
        const std::string bytes = IsNotRegularFile(standIn) ? std::string() : ReadFileBytes(defaults);
        for (int open = 0; open < 2; ++open) {
            DocumentWindow *window = OpenShown();
            QVERIFY(window);
            // The page left the first time comes back only when it could be saved.
            QCOMPARE(window->pageView()->currentPage(), open == 0 || IsNotRegularFile(standIn) ? 0 : 2);
            window->viewer()->GotoPageAtIndex(3);
            window->close();
            QVERIFY(WaitFor([this] { return m_Application->windows().empty(); }));
            // The alert appears on the first round only; the second close shows none, whether or
            // not anything could be saved.
            QCOMPARE(CloseDefaultsAlerts(), open == 0 ? 1 : 0);
        }
        const std::filesystem::path aside = defaults.parent_path() / "Defaults damaged.plist";
        // For a folder or FIFO the path keeps its kind and nothing is set aside. The path is
        // removed so later tests start from no defaults file.
        if (IsNotRegularFile(standIn)) {
            QCOMPARE(std::filesystem::is_directory(defaults), standIn == StoreStandIn::Folder);
            QCOMPARE(std::filesystem::is_fifo(defaults), standIn == StoreStandIn::FIFO);
            QVERIFY(!std::filesystem::exists(aside));
            std::filesystem::remove(defaults);
        } else {
            QCOMPARE(ReadFileBytes(aside), bytes);
            QCOMPARE(Entry().value("PDFPageIndex"), QVariant(qlonglong(3)));
            std::filesystem::remove(aside);
        }
    }

    void theTwentyFirstFileRemovesTheOldest() {
        // Twenty entries a minute apart, "/files/01.xps" written last.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        QVariantMap files;
        for (int i = 0; i < kMaximumViewStates; ++i)
            files.insert(QStringLiteral("/files/%1.xps").arg(i, 2, 10, QLatin1Char('0')),
                         QVariantMap{{"PDFPageIndex", qlonglong(i)},
                                     {"updated at", start.addSecs(i == 1 ? 1800 : 60 * i)}});
        SetUserDefault("Queltofilesinfo", files);
        // Adding a 21st file drops 00, the oldest at +0 s.
        SetUserPreference("/files/20.xps", "PDFPageIndex", qlonglong(3));
        QVariantMap after = GetUserDefault("Queltofilesinfo").toMap();
        QCOMPARE(after.size(), kMaximumViewStates);
        QVERIFY(!after.contains("/files/00.xps"));
        QVERIFY(after.contains("/files/20.xps"));
        // The next new file drops 02 (+120 s), now the oldest left, while 01, placed at +1800 s,
        // stays.
        SetUserPreference("/files/21.xps", "PDFPageIndex", qlonglong(5));
        after = GetUserDefault("Queltofilesinfo").toMap();
        QCOMPARE(after.size(), kMaximumViewStates);
        QVERIFY(after.contains("/files/01.xps"));
        QVERIFY(!after.contains("/files/02.xps"));
        QCOMPARE(GetUserPreference("/files/21.xps", "PDFPageIndex"), QVariant(qlonglong(5)));
        // Asking a kept file for a key it never had gives an invalid QVariant, not a default
        // value.
        QVERIFY(!GetUserPreference("/files/01.xps", "Missing").isValid());
    }

    void aWindowThatNeverShowedPagesSavesNothing() {
        const std::filesystem::path damaged = m_Folder / "Damaged.xps";
        WriteDamagedPagePackage(damaged);
        // The QPointer turns null once the window object is deleted, which is how the wait below
        // knows the close has finished.
        QPointer<DocumentWindow> window = m_Application->OpenFile(damaged);
        QVERIFY(window);
        // A non-empty view message shows the document failed to open without any page having been
        // shown.
        QVERIFY(WaitFor([&] { return !window->viewMessage().isEmpty(); }));
        window->close();
        QVERIFY(WaitFor([&] { return window.isNull(); }));
        // Neither a per-file entry nor the shared display type is written for a window that never
        // showed a page.
        QVERIFY(Entry(damaged).isEmpty());
        QVERIFY(!GetUserDefault("DocumentDisplayType").isValid());
    }
};

QTEST_MAIN(ViewStateTest)
#include "ViewStateTest.moc"
