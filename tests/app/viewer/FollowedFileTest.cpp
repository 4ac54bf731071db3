// A window follows its file: replaced or changed on disk, it is converted again and shown (the page kept
// where it can); opened again, or exported, it is shown as it is now first; a file gone leaves the window as
// it was. A conversion for viewing whose output cannot be written says why.

#include "AppTestCase.h"
#include "FileBytes.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "application/Application.h"
#include "viewer/ConversionPanel.h"
#include "viewer/DocumentWindow.h"
#include "viewer/FileFollower.h"
#include "viewer/PageView.h"
#include "viewer/ProgressSheet.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>

namespace {

// The ways a file is replaced or changed.
enum class Replacement { RenamedOver, WrittenInPlace, CopiedWithItsTimeKept };

// Puts a sample document of `pages` pages at `file` in the given way.
void Replace(const std::filesystem::path &file, int pages, Replacement how) {
    const std::filesystem::path made = file.parent_path() / ".made.xps";
    WriteSampleDocument(made, pages);
    switch (how) {
    case Replacement::RenamedOver:
        std::filesystem::rename(made, file);
        return;
    case Replacement::WrittenInPlace:
        WriteFileBytes(file, ReadFileBytes(made));
        break;
    case Replacement::CopiedWithItsTimeKept: {
        const auto time = std::filesystem::last_write_time(file);
        WriteFileBytes(file, ReadFileBytes(made));
        std::filesystem::last_write_time(file, time);
        break;
    }
    }
    std::filesystem::remove(made);
}

QString Title(const char *name, int page, int pages) {
    return QStringLiteral("%1 (page %2 of %3)").arg(QLatin1String(name)).arg(page).arg(pages);
}

} // namespace

class FollowedFileTest : public AppTestCase {
    Q_OBJECT

private:
    // Opens a document of `pages` pages named `name` and waits until it is shown.
    DocumentWindow *OpenNew(const char *name, int pages) {
        const std::filesystem::path file = m_Folder / name;
        WriteSampleDocument(file, pages);
        return OpenShown(file);
    }
    static bool ShowsPages(DocumentWindow *window, int pages) {
        return ShownAndSettled(window) && window->pageView()->pageCount() == pages;
    }

private slots:
    void initTestCase() {
        MakeSample("Folivo Sample.xps");
        StartApplication();
    }
    void cleanup() {
        QVERIFY(CloseWindows());
        ForgetViews();
    }
    void cleanupTestCase() { m_Application.reset(); }

    // Replaced or changed on disk, the file is shown again by itself, at the page shown when the new
    // document has it, else at its last page.
    void aReplacedFileIsShownAgainAtItsPage_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("renamed over it") << int(Replacement::RenamedOver);
        QTest::newRow("written in place") << int(Replacement::WrittenInPlace);
        QTest::newRow("copied over with its time kept") << int(Replacement::CopiedWithItsTimeKept);
    }
    void aReplacedFileIsShownAgainAtItsPage() {
        QFETCH(int, how);
        DocumentWindow *window = OpenNew("swap.xps", 4);
        QVERIFY(window);
        window->pageView()->goToPage(2);
        QTRY_COMPARE(window->windowTitle(), Title("swap.xps", 3, 4));
        const std::filesystem::path before = window->document().PDFFilePath();

        Replace(m_Folder / "swap.xps", 5, Replacement(how));
        QVERIFY(WaitFor([window] { return ShowsPages(window, 5); }));
        QCOMPARE(window->windowTitle(), Title("swap.xps", 3, 5));
        QCOMPARE(window->pageView()->currentPage(), 2);
        QVERIFY(window->document().PDFFilePath() != before);
        QVERIFY(PDFText(window->document().PDFFilePath()).find("Page 3 of 5") != std::string::npos);
        QVERIFY(window->viewMessage().isEmpty());

        // A document without the page shown is shown at its last page.
        Replace(m_Folder / "swap.xps", 2, Replacement(how));
        QVERIFY(WaitFor([window] { return ShowsPages(window, 2); }));
        QCOMPARE(window->windowTitle(), Title("swap.xps", 2, 2));
    }

    // A file deleted while shown leaves its window as it is: the same pages, no message, nothing converted.
    void aFileGoneLeavesItsWindowAsItIs() {
        DocumentWindow *window = OpenNew("gone.xps", 3);
        QVERIFY(window);
        QSignalSpy converting(window->progressSheet(), &ProgressSheet::progressReset);
        std::filesystem::remove(m_Folder / "gone.xps");
        QTest::qWait(FileFollower::kSettleMilliseconds * 3);
        QCOMPARE(converting.count(), 0);
        QVERIFY(window->pageView()->hasDocument());
        QCOMPARE(window->pageView()->pageCount(), 3);
        QCOMPARE(window->windowTitle(), Title("gone.xps", 1, 3));
        QVERIFY(window->viewMessage().isEmpty());
    }

    // A file that could not be shown is shown once it is replaced by a document that can; other files of
    // its folder changing convert nothing.
    void aFileThatCouldNotBeShownIsShownOnceReplaced() {
        ScratchFolder folder;
        const std::filesystem::path file = folder / "fixed.xps";
        WriteDamagedPagePackage(file);
        DocumentWindow *window = m_Application->OpenFile(file);
        QVERIFY(window);
        QVERIFY(WaitFor([window] { return !window->viewMessage().isEmpty() && !window->document().IsConverting(); }));
        QSignalSpy converting(window->progressSheet(), &ProgressSheet::progressReset);
        WriteSampleDocument(folder / "neighbour.xps", 1);
        QTest::qWait(FileFollower::kSettleMilliseconds * 3);
        QCOMPARE(converting.count(), 0);

        Replace(file, 2, Replacement::RenamedOver);
        QVERIFY(WaitFor([window] { return ShowsPages(window, 2); }));
        QVERIFY(window->viewMessage().isEmpty());
        QCOMPARE(window->windowTitle(), Title("fixed.xps", 1, 2));
    }

    // Opening a file again once it was replaced shows it as it is now, at once.
    void openingAReplacedFileAgainShowsItAsItIsNow() {
        DocumentWindow *window = OpenNew("again.xps", 1);
        QVERIFY(window);
        Replace(m_Folder / "again.xps", 3, Replacement::RenamedOver);
        QCOMPARE(m_Application->OpenFile(m_Folder / "again.xps"), window);
        QVERIFY(window->document().IsConverting());
        QVERIFY(WaitFor([window] { return ShowsPages(window, 3); }));
        QCOMPARE(window->windowTitle(), Title("again.xps", 1, 3));
        // Opened again unchanged, it is only brought forward.
        QCOMPARE(m_Application->OpenFile(m_Folder / "again.xps"), window);
        QVERIFY(!window->document().IsConverting());
    }

    // Save As PDF of a file replaced since it was shown, before the window has followed it or while the
    // panel is open, shows the new document first and then saves what it shows.
    void saveAsPDFSavesTheDocumentShown_data() {
        QTest::addColumn<bool>("whilePanelIsOpen");
        QTest::newRow("replaced before the command") << false;
        QTest::newRow("replaced while the panel is open") << true;
    }
    void saveAsPDFSavesTheDocumentShown() {
        QFETCH(bool, whilePanelIsOpen);
        DocumentWindow *window = OpenNew("saved.xps", 1);
        QVERIFY(window);
        ScratchFolder out;
        AlertAnswerer answerer;
        if (!whilePanelIsOpen)
            Replace(m_Folder / "saved.xps", 3, Replacement::RenamedOver);
        window->findChild<QAction *>(QStringLiteral("SaveAsPDFTitle"))->trigger();
        if (!whilePanelIsOpen)
            QVERIFY(window->document().IsConverting());
        QVERIFY(WaitFor([window] { return window->conversionPanel() != nullptr; }));
        QCOMPARE(window->pageView()->pageCount(), whilePanelIsOpen ? 1 : 3);
        ConversionPanel *panel = window->conversionPanel();
        panel->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))
            ->setText(QString::fromStdString(out.Path()));
        if (whilePanelIsOpen)
            Replace(m_Folder / "saved.xps", 3, Replacement::RenamedOver);
        panel->accept();
        QVERIFY(WaitFor([&] { return FileNames(out.Path()).size() == 1 && !window->document().IsConverting(); }));
        QCOMPARE(FileNames(out.Path()), std::vector<std::string>{"saved.pdf"});
        QCOMPARE(PDFPageCount(out / "saved.pdf"), 3);
        QCOMPARE(window->pageView()->pageCount(), 3);
        QCOMPARE(window->windowTitle(), Title("saved.xps", 1, 3));
        QCOMPARE(answerer.lastTitle(), QStringLiteral("The document was saved as PDF."));
    }

    // A conversion for viewing that cannot write its copy says so, with the system's reason, rather than
    // blaming the file.
    void aViewingCopyThatCannotBeWrittenSaysWhy() {
        const std::filesystem::path cache = m_Home->CacheFolder();
        std::filesystem::remove_all(cache);
        WriteFileBytes(cache, std::string_view("a file where the folder should be"));
        const std::filesystem::path file = m_Folder / "nocache.xps";
        WriteSampleDocument(file, 1);
        DocumentWindow *window = m_Application->OpenFile(file);
        QVERIFY(window);
        QVERIFY(WaitFor([window] { return !window->viewMessage().isEmpty(); }));
        const QString message = window->viewMessage();
        std::filesystem::remove(cache);
        QVERIFY2(message.contains(QStringLiteral("its copy for viewing could not be written in")), qPrintable(message));
        QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("may be damaged")), qPrintable(message));
    }
};

QTEST_MAIN(FollowedFileTest)
#include "FollowedFileTest.moc"
