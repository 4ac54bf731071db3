// Bookmarks through the real "Bookmarks.sqlite" and "BookmarkURL.plist": the store's entities, tags and
// schema, a damaged store, and the panel, menus, manage window and reopening on a document window.

#include "AppTestCase.h"
#include "FileBytes.h"
#include "PropertyListFixtures.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "application/Application.h"
#include "library/BookmarkController.h"
#include "library/BookmarkStore.h"
#include "library/SecurityScopedBookmarks.h"
#include "platform/InfoPlist.h"
#include "platform/PathText.h"
#include "platform/PropertyList.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

namespace {

QString Q(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

std::filesystem::path StorePath() {
    return InfoFolder() / "Bookmarks.sqlite";
}

// One value of a pragma or query, read with SQLite itself.
QString QueryValue(const std::filesystem::path &path, const char *sql) {
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // Finalizing runs even when prepare failed and left the statement null; SQLite treats that
        // as a no-op.
        sqlite3_finalize(statement);
    }
    // Close runs whether or not the open succeeded, because a failed open can still hand back a
    // connection whose resources must be released.
    sqlite3_close(db);
    return value;
}

// Reads the bookmarked-file list as a map keyed by each file's path text and returns that entry's
// "RefCount". A missing or unreadable list falls back through value_or(QVariant()) to an empty
// map, so an absent list, file or key all give 0.
qlonglong RefCount(const std::filesystem::path &file) {
    const QVariantMap list =
        ReadPropertyList(Q(InfoFolder() / "BookmarkURL.plist")).value_or(QVariant()).toMap();
    return list.value(Q(file)).toMap().value(QStringLiteral("RefCount")).toLongLong();
}

// Emitting aboutToShow makes a menu that builds its items only when it opens fill itself before
// the items are read. Disabled items get " (off)" appended, so an expected list also checks
// enabled state, for example "(Empty) (off)" for a menu with nothing to show.
QStringList MenuTitles(QMenu *menu) {
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction *action : menu->actions())
        titles.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return titles;
}

} // namespace

class BookmarksTest : public AppTestCase {
    Q_OBJECT

private:
    // Chooses the enabled item titled `title` of the recent bookmarks menu; the one window it opened, else
    // null.
    static DocumentWindow *OpenFromRecentMenu(Application &application, BookmarkController &controller,
                                              const QString &title) {
        // A local menu filled by menuNeedsUpdate lets the recent list be read and triggered
        // without a window. Only the first enabled item with exactly this text is triggered.
        QMenu menu;
        controller.menuNeedsUpdate(&menu);
        for (QAction *action : menu.actions())
            if (action->text() == title && action->isEnabled()) {
                action->trigger();
                // The window only counts when it is the single open window, so callers close every
                // window and wait until none remain before calling this.
                return application.windows().size() == 1 ? application.windows().front() : nullptr;
            }
        return nullptr;
    }

private slots:
    // The sample is made once for the whole class with 9 pages, which is why window titles below
    // end in "of 9".
    void initTestCase() { MakeSample("Sample.xps", 9); }
    // Each test starts in a fresh home and drops it afterwards, so Bookmarks.sqlite and
    // BookmarkURL.plist are absent when a test begins.
    void init() { FreshHome(); }
    void cleanup() { DropHome(); }

    void storeKeepsBookmarksFilesAndTags() {
        BookmarkStore store;
        // Opening a path where no store exists yet succeeds here, so Open must create the
        // database.
        QVERIFY(store.Open(StorePath()));
        // The tag text splits on commas, trims each piece, drops empty pieces and merges the
        // repeated "draft". "  draft , , review,draft" therefore becomes two tags, shown as
        // "draft, review".
        QVERIFY(store.AddBookmark("Report.xpspageNo:7", "pageNo:7", "/docs/Report.xps", "Report.xps",
                                  "  draft , , review,draft"));
        const std::optional<XPSBookmark> bookmark = store.bookmarkByURL("Report.xpspageNo:7");
        QVERIFY(bookmark);
        QCOMPARE(bookmark->title, QStringLiteral("pageNo:7"));
        QCOMPARE(bookmark->file.path, std::filesystem::path("/docs/Report.xps"));
        QCOMPARE(store.tagsString(bookmark->id), QStringLiteral("draft, review"));
        QCOMPARE(store.allTags().size(), size_t(2));
        QVERIFY(!store.getTagByString("missing", false));
        // allTags lists "draft" first, so both lookups must yield the same id.
        QCOMPARE(store.getTagByString("draft", false)->id, store.allTags().front().id);

        // The same page again: one bookmark, new title and date, tags only added.
        const QDateTime first = bookmark->createdAt;
        // The 5 ms wait lets the second add carry a strictly later createdAt, so the check that
        // the date was renewed can pass.
        QTest::qWait(5);
        // The same URL is added again with a new title and a new tag. The store updates the one
        // bookmark instead of adding a second.
        QVERIFY(store.AddBookmark("Report.xpspageNo:7", "Intro", "/docs/Report.xps", "Report.xps", "final"));
        QCOMPARE(store.AllBookmarks().size(), size_t(1));
        QCOMPARE(store.bookmarkByURL("Report.xpspageNo:7")->title, QStringLiteral("Intro"));
        QVERIFY(store.bookmarkByURL("Report.xpspageNo:7")->createdAt > first);
        // Earlier tags stay in their order and the new one is appended, giving "draft, review,
        // final".
        QCOMPARE(store.tagsString(bookmark->id), QStringLiteral("draft, review, final"));

        // The schema version and the WAL journal mode are read straight from SQLite, not through
        // the store.
        QCOMPARE(QueryValue(StorePath(), "PRAGMA user_version"), QStringLiteral("1"));
        QCOMPARE(QueryValue(StorePath(), "PRAGMA journal_mode"), QStringLiteral("wal"));
    }

    void awkwardTextsComeBackIntact() {
        // 10,000 copies of a two-byte UTF-8 character make a long multi-byte text for both the
        // title and the tag.
        const QString longText = QString(10000, QChar(u'é'));
        const QString title =
            QStringLiteral("\"quoted\" 'single'\nsecond line; DROP TABLE Bookmark; -- ") + longText;
        const QString tag = QStringLiteral("日本語 \"tag\"\n") + longText;
        // The path holds an apostrophe, double quotes, a non-ASCII letter and a newline, and it
        // must round-trip unchanged.
        const std::filesystem::path path = QStringLiteral("/tmp/it's \"here\"/naïve\nname.xps").toStdString();
        {
            // This store is closed at the end of the block, so the values below are read back from
            // the file by a second store object.
            BookmarkStore store;
            QVERIFY(store.Open(StorePath()));
            QVERIFY(store.AddBookmark("naïve\nname.xpspageNo:1", title, path, "naïve\nname.xps", tag));
        }
        BookmarkStore store;
        QVERIFY(store.Open(StorePath()));
        const std::optional<XPSBookmark> bookmark = store.bookmarkByURL("naïve\nname.xpspageNo:1");
        QVERIFY(bookmark);
        QCOMPARE(bookmark->title, title);
        QCOMPARE(bookmark->file.path, path);
        // The tag comes back as its trimmed text, with its inner newline and quotes intact, and a
        // lookup by that same text finds the one bookmark.
        QCOMPARE(store.tagsString(bookmark->id), tag.trimmed());
        QCOMPARE(store.BookmarksWithTag(tag.trimmed()).size(), size_t(1));

        // The list of bookmarked files counts references by path.
        // Menus show the title with its "&" as it is, shortened; the whole title is the item's tip.
        BookmarkController controller;
        // The controller uses the same store file, which already holds the long-titled bookmark,
        // so the menu below has two items.
        QVERIFY(controller.store().AddBookmark("R&D.xpspageNo:1", "R&D notes", path, "R&D.xps", {}));
        QMenu menu;
        controller.menuNeedsUpdate(&menu);
        // The newest bookmark comes first, so "R&D notes" is item 0 and the long title is item 1.
        QCOMPARE(menu.actions().size(), 2);
        // The "&" appears doubled in the action text, so Qt shows it literally instead of taking
        // it as a mnemonic marker.
        QCOMPARE(menu.actions()[0]->text(), QStringLiteral("R&&D notes"));
        // The title of more than 10,000 characters is shortened in the menu to under 200, and the
        // full text is kept in the tooltip.
        QVERIFY(menu.actions()[1]->text().size() < 200);
        QCOMPARE(menu.actions()[1]->toolTip(), title);

        // Each add raises the file's count, so two adds give 2. Each remove lowers it. After the
        // last remove, resolving returns an empty path.
        QVERIFY(AddSecurityScopedBookmark(path, kBookmarkURLFileName));
        QVERIFY(AddSecurityScopedBookmark(path, kBookmarkURLFileName));
        QCOMPARE(RefCount(path), 2);
        QCOMPARE(ResolveSecurityScopedBookmark(path, kBookmarkURLFileName), path);
        QVERIFY(RemoveSecurityScopedBookmark(path, kBookmarkURLFileName));
        QCOMPARE(RefCount(path), 1);
        QVERIFY(RemoveSecurityScopedBookmark(path, kBookmarkURLFileName));
        QVERIFY(ResolveSecurityScopedBookmark(path, kBookmarkURLFileName).empty());
    }

    void recentMenuHoldsTheFifteenNewest() {
        BookmarkController controller;
        // Twenty bookmarks on pages 1 to 20 are added in order, so "Page 20" is the newest.
        for (int page = 1; page <= 20; ++page)
            QVERIFY(controller.store().AddBookmark(QStringLiteral("A.xpspageNo:%1").arg(page),
                                                   QStringLiteral("Page %1").arg(page), m_Sample, "A.xps",
                                                   {}));
        QMenu menu;
        controller.menuNeedsUpdate(&menu);
        // The menu keeps only the 15 newest, newest first: pages 20 down to 20 − 15 + 1 = 6.
        QCOMPARE(menu.actions().size(), 15);
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("Page 20"));
        QCOMPARE(menu.actions().last()->text(), QStringLiteral("Page 6"));

        // A second controller on the same store file removes every bookmark, leaving the tag menu
        // nothing to list.
        BookmarkController empty;
        QMenu tags;
        BookmarkStore &store = empty.store();
        for (const XPSBookmark &bookmark : store.AllBookmarks())
            QVERIFY(store.RemoveBookmark(bookmark.id));
        empty.groupByTagsMenuNeedsUpdate(&tags);
        // With no bookmarks, the tag menu shows one disabled "(Empty)" item.
        QCOMPARE(MenuTitles(&tags), QStringList{"(Empty) (off)"});
    }

    void purgeMarksMissingFilesAndDropsUnusedOnes() {
        ScratchFolder library;
        std::filesystem::copy_file(m_Sample, library / "Kept.xps");
        std::filesystem::copy_file(m_Sample, library / "Deleted.xps");
        BookmarkStore store;
        QVERIFY(store.Open(StorePath()));
        QVERIFY(store.AddBookmark("Kept.xpspageNo:1", "k", library / "Kept.xps", "Kept.xps", {}));
        QVERIFY(store.AddBookmark("Deleted.xpspageNo:1", "d", library / "Deleted.xps", "Deleted.xps", {}));
        // Only one of the two files is deleted before purging, so purge has one present file and
        // one missing file to treat differently.
        std::filesystem::remove(library / "Deleted.xps");
        QVERIFY(store.purge());
        // Purge keeps the record of a missing file that still has a bookmark and marks it invalid.
        // A file that is still present stays valid.
        QVERIFY(!store.fileByPath(library / "Deleted.xps")->isValid);
        QVERIFY(store.fileByPath(library / "Kept.xps")->isValid);
        // Removing Kept's only bookmark leaves its file record unused, so the next purge drops it.
        // Deleted still has its bookmark, which leaves one file record.
        QVERIFY(store.RemoveBookmark(store.bookmarkByURL("Kept.xpspageNo:1")->id));
        QVERIFY(store.purge());
        QVERIFY(!store.fileByPath(library / "Kept.xps"));
        QCOMPARE(store.allFiles().size(), size_t(1));
    }

    void damagedStoreIsMovedAsideAndANewerOneLeftAlone() {
        // 8192 bytes of 'x' are not an SQLite database, so the controller has to deal with an
        // unusable store.
        WriteFileBytes(StorePath(), std::string(8192, 'x'));
        {
            BookmarkController controller;
            // The controller moves the damaged file aside and opens a new, empty store in its
            // place.
            QVERIFY(controller.store().IsOpen());
            QCOMPARE(controller.storeTrouble().kind, StoreTrouble::Kind::MovedAside);
            const std::filesystem::path aside = controller.storeTrouble().path;
            QVERIFY(!aside.empty());
            // The moved file keeps exactly the bytes that were written, 8192 'x's.
            QCOMPARE(ReadFileBytes(aside), std::string(8192, 'x'));
            QVERIFY(controller.store().AddBookmark("A.xpspageNo:1", "t", m_Sample, "A.xps", {}));
            // The trouble is reported only when the manage window is shown, as the alert named
            // "BookmarksDamagedAlert".
            controller.showWindow();
            auto *alert = controller.findChild<QMessageBox *>(QStringLiteral("BookmarksDamagedAlert"));
            QVERIFY(alert && alert->isVisible());
            alert->close();
        }
        // A store from a later version is neither used nor touched.
        {
            // The store the controller just made, holding one bookmark, is given user_version 99,
            // a schema newer than the version 1 this store writes.
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        BookmarkStore store;
        // A newer store fails to open but records no trouble, loads nothing, and is not moved
        // aside. Its one bookmark is still in place when read directly.
        QVERIFY(!store.Open(StorePath()));
        QVERIFY(!store.trouble());
        QVERIFY(store.AllBookmarks().empty());
        QCOMPARE(QueryValue(StorePath(), "SELECT count(*) FROM Bookmark"), QStringLiteral("1"));
    }

    void storeOfAnotherShapeIsMovedAsideUntouched_data() {
        QTest::addColumn<QString>("change");
        // "ours" keeps the schema the store wrote. Each other row adds a trigger, a view, a table
        // or a column, or replaces a table, so the schema no longer matches.
        QTest::newRow("ours") << QString();
        QTest::newRow("trigger") << QStringLiteral(
            "CREATE TRIGGER Wipe AFTER UPDATE ON File BEGIN DELETE FROM Bookmark; DELETE FROM File; END");
        QTest::newRow("view") << QStringLiteral("CREATE VIEW Everything AS SELECT * FROM Bookmark");
        QTest::newRow("other table") << QStringLiteral("DROP TABLE BookmarkTag; CREATE TABLE BookmarkTag(x)");
        QTest::newRow("extra table") << QStringLiteral("CREATE TABLE Note(id INTEGER PRIMARY KEY)");
        QTest::newRow("other column") << QStringLiteral("ALTER TABLE File ADD COLUMN note TEXT");
    }
    void storeOfAnotherShapeIsMovedAsideUntouched() {
        QFETCH(QString, change);
        {
            BookmarkStore store;
            QVERIFY(store.Open(StorePath()));
            QVERIFY(store.AddBookmark("A.xpspageNo:1", "first", m_Sample, "A.xps", "tag"));
        }
        // The change is made with SQLite directly, after the store's own connection has closed at
        // the end of the block.
        if (!change.isEmpty()) {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(StorePath().c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, change.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Opening purges, which updates every file's validity: a foreign trigger must never run.
        BookmarkController controller;
        QVERIFY(controller.store().IsOpen());
        // An unchanged store stays where it is, reports no trouble and still holds its bookmark.
        if (change.isEmpty()) {
            QVERIFY(!controller.storeTrouble());
            QVERIFY(controller.store().bookmarkByURL("A.xpspageNo:1"));
            return;
        }
        // Any schema change moves the whole file aside instead of changing it in place.
        QCOMPARE(controller.storeTrouble().kind, StoreTrouble::Kind::MovedAside);
        const std::filesystem::path aside = controller.storeTrouble().path;
        // The moved copy still has its one bookmark and one file, so the wiping trigger never ran
        // during opening.
        QCOMPARE(QueryValue(aside, "SELECT count(*) FROM Bookmark"), QStringLiteral("1"));
        QCOMPARE(QueryValue(aside, "SELECT count(*) FROM File"), QStringLiteral("1"));
        QVERIFY(controller.store().AllBookmarks().empty());
        QVERIFY(controller.store().AddBookmark("B.xpspageNo:2", "second", m_Sample, "B.xps", {}));
        // The new store in the usual place contains neither triggers nor views.
        QCOMPARE(
            QueryValue(StorePath(), "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"),
            QStringLiteral("0"));
        controller.showWindow();
        auto *alert = controller.findChild<QMessageBox *>(QStringLiteral("BookmarksDamagedAlert"));
        QVERIFY(alert && alert->isVisible());
        alert->close();
    }

    void storeHeldByAnotherProgramStaysInPlace_data() {
        QTest::addColumn<QStringList>("holding");
        QTest::addColumn<bool>("readable");
        // An exclusive locking mode plus an exclusive transaction keeps the store from being read
        // at all. An immediate transaction only reserves writing, so reading still works.
        QTest::newRow("locked to all")
            << QStringList{"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE"} << false;
        QTest::newRow("writing") << QStringList{"BEGIN IMMEDIATE"} << true;
    }
    void storeHeldByAnotherProgramStaysInPlace() {
        QFETCH(QStringList, holding);
        QFETCH(bool, readable);
        {
            BookmarkStore store;
            QVERIFY(store.Open(StorePath()));
            QVERIFY(store.AddBookmark("A.xpspageNo:2", "kept", m_Sample, "A.xps", "one"));
        }
        // Another program holds the store until its input ends.
        QProcess holder;
        // The script runs in autocommit mode, so each given BEGIN starts the transaction itself.
        // It prints "held" once every statement has run and keeps its lock until its standard
        // input ends.
        holder.start("python3", QStringList{"-c",
                                            "import sqlite3,sys\n"
                                            "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                            "for s in sys.argv[2:]: c.execute(s)\n"
                                            "print('held',flush=True)\n"
                                            "sys.stdin.read()",
                                            Q(StorePath())} +
                                    holding);
        // The controller must not be created before the lock exists, so the output line "held" is
        // awaited for up to 60 s.
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        {
            BookmarkController controller;
            QCOMPARE(controller.store().IsOpen(), readable);
            QCOMPARE(controller.store().bookmarkByURL("A.xpspageNo:2").has_value(), readable);
            // When the store cannot be read, it is reported as Busy instead of damaged, and the
            // alert text names the store's path.
            if (!readable) {
                QCOMPARE(controller.storeTrouble().kind, StoreTrouble::Kind::Busy);
                controller.showWindow();
                auto *alert = controller.findChild<QMessageBox *>(QStringLiteral("BookmarksDamagedAlert"));
                QVERIFY(alert && alert->isVisible());
                QVERIFY(alert->informativeText().contains(Q(StorePath())));
                alert->close();
            }
        }
        // Closing the script's input ends sys.stdin.read(), so the script exits and releases its
        // lock.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(60000));
        QCOMPARE(holder.exitCode(), 0);
        // The info folder holds exactly one entry, Bookmarks.sqlite. Nothing was moved aside and
        // no other file is left there.
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(InfoFolder()))
            names.push_back(entry.path().filename().string());
        QCOMPARE(names, std::vector<std::string>{"Bookmarks.sqlite"});
        // Once the lock is released, the same store opens with no trouble and its title and tag
        // are unchanged.
        BookmarkStore store;
        QVERIFY(store.Open(StorePath()));
        QVERIFY(!store.trouble());
        const std::optional<XPSBookmark> kept = store.bookmarkByURL("A.xpspageNo:2");
        QVERIFY(kept);
        QCOMPARE(kept->title, QStringLiteral("kept"));
        QCOMPARE(store.tagsString(kept->id), QStringLiteral("one"));
    }

    void storeReachedThroughASymlinkIsUsedWhereItPoints() {
        ScratchFolder elsewhere;
        const std::filesystem::path target = elsewhere.Path() / "Bookmarks.sqlite";
        {
            BookmarkStore store;
            QVERIFY(store.Open(target));
            QVERIFY(store.AddBookmark("A.xpspageNo:1", "first", m_Sample, "A.xps", {}));
        }
        std::filesystem::create_directories(InfoFolder());
        // The usual store path becomes a symbolic link to a store that already holds one bookmark.
        std::filesystem::create_symlink(target, StorePath());
        {
            BookmarkController controller;
            QVERIFY(!controller.storeTrouble());
            QVERIFY(controller.store().bookmarkByURL("A.xpspageNo:1"));
            QVERIFY(controller.store().AddBookmark("A.xpspageNo:3", "second", m_Sample, "A.xps", {}));
        }
        // After use, the link is still a link to the same target, and the target holds both
        // bookmarks. The store wrote through the link and did not replace it with a regular file.
        QVERIFY(std::filesystem::is_symlink(StorePath()));
        QCOMPARE(std::filesystem::read_symlink(StorePath()), target);
        QCOMPARE(QueryValue(target, "SELECT group_concat(title, ',') FROM (SELECT title FROM Bookmark "
                                    "ORDER BY title)"),
                 QStringLiteral("first,second"));
    }

    void storesThatAreNoRegularFileAreLeftAlone_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<StoreStandIn>("standIn");
        // Each file name gets a folder row and a FIFO row. Only the bookmarked-file list also gets
        // a row with arrays nested 200,000 deep.
        for (const char *name : {"Bookmarks.sqlite", "BookmarkURL.plist"}) {
            QTest::addRow("%s folder", name) << QString(name) << StoreStandIn::Folder;
            QTest::addRow("%s FIFO", name) << QString(name) << StoreStandIn::FIFO;
        }
        QTest::addRow("BookmarkURL.plist nested 200,000 deep")
            << QStringLiteral("BookmarkURL.plist") << StoreStandIn::NestedTooDeep;
    }
    void storesThatAreNoRegularFileAreLeftAlone() {
        QFETCH(QString, name);
        QFETCH(StoreStandIn, standIn);
        const std::filesystem::path path = InfoFolder() / name.toStdString();
        // The file type is recorded before the controller runs, so any change to the path can be
        // detected afterwards.
        MakeStoreStandIn(path, standIn);
        const std::filesystem::file_type type = std::filesystem::status(path).type();
        {
            BookmarkController controller;
            // A path that is not a regular file at Bookmarks.sqlite keeps the store closed and is
            // reported as NotRegularFile. The same at BookmarkURL.plist leaves the store open.
            const bool store = name == QLatin1String("Bookmarks.sqlite");
            QCOMPARE(controller.store().IsOpen(), !store);
            if (store) {
                QCOMPARE(controller.storeTrouble().kind, StoreTrouble::Kind::NotRegularFile);
                controller.showWindow();
                auto *alert = controller.findChild<QMessageBox *>(QStringLiteral("BookmarksDamagedAlert"));
                QVERIFY(alert && alert->isVisible());
                alert->close();
            } else {
                // For the list file, adding and resolving fail exactly when IsNotRegularFile holds
                // for this row. For the deeply nested list, both succeed.
                QCOMPARE(AddSecurityScopedBookmark(m_Sample, name), !IsNotRegularFile(standIn));
                QCOMPARE(ResolveSecurityScopedBookmark(m_Sample, name).empty(), IsNotRegularFile(standIn));
            }
        }
        if (IsNotRegularFile(standIn)) {
            // The folder or FIFO keeps its type, and no file whose name contains "damaged" is
            // made.
            QCOMPARE(std::filesystem::status(path).type(), type);
            for (const auto &entry : std::filesystem::directory_iterator(InfoFolder()))
                QVERIFY(entry.path().filename().string().find("damaged") == std::string::npos);
        } else {
            // The over-deep list is moved byte for byte to "BookmarkURL damaged.plist", and a new
            // list holds the sample with a count of 1.
            QCOMPARE(ReadFileBytes(InfoFolder() / "BookmarkURL damaged.plist"), NestedArraysXML(200000));
            QCOMPARE(RefCount(m_Sample), 1);
        }
    }

    void addFromTheWindowThenReopenFromTheMenus() {
        Application application;
        DocumentWindow *window = application.OpenFile(m_Sample);
        QVERIFY(window);
        QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
        // Pages are counted from zero here: index 6 is proposed as "pageNo:7" and titled "page 7
        // of 9".
        window->pageView()->goToPage(6);
        BookmarkController *controller = application.bookmarkController();

        // Each call triggers the window's AddBookmark action, checks the proposed title, fills
        // both fields and accepts the panel.
        auto addBookmark = [&](const QString &proposed, const QString &title, const QString &tags) {
            window->findChild<QAction *>(QStringLiteral("AddBookmark"))->trigger();
            QDialog *panel = controller->addPanel();
            QVERIFY(panel->isVisible());
            QCOMPARE(controller->titleField()->text(), proposed);
            controller->titleField()->setText(title);
            controller->tagField()->setText(tags);
            panel->accept();
        };
        addBookmark(QStringLiteral("pageNo:7"), QStringLiteral("Seventh"), QStringLiteral("draft, review"));
        QCOMPARE(RefCount(m_Sample), 1);
        // Opening the panel again on the same page proposes the stored bookmark's tags. Rejecting
        // the panel leaves the count at 1.
        window->findChild<QAction *>(QStringLiteral("AddBookmark"))->trigger();
        QCOMPARE(controller->tagField()->text(), QStringLiteral("draft, review"));
        controller->addPanel()->reject();
        QCOMPARE(RefCount(m_Sample), 1);
        // Accepting again for the same page updates the one bookmark but raises the file's count
        // to 2. The empty tag text leaves "draft, review" in place.
        addBookmark(QStringLiteral("pageNo:7"), QStringLiteral("Page seven"), QString());
        QCOMPARE(RefCount(m_Sample), 2);
        // The key for a bookmark added from a window is the file's PathStoreText followed by
        // "pageNo:" and the page number.
        const QString seventh = PathStoreText(m_Sample) + QStringLiteral("pageNo:7");
        const std::optional<XPSBookmark> stored = controller->store().bookmarkByURL(seventh);
        QVERIFY(stored);
        QCOMPARE(stored->title, QStringLiteral("Page seven"));
        window->pageView()->goToPage(1);
        // Index 1 is proposed as "pageNo:2".
        addBookmark(QStringLiteral("pageNo:2"), QStringLiteral("Second"), QStringLiteral("review"));

        auto *recent = window->findChild<QMenu *>(QStringLiteral("bookmarkMenu"));
        auto *byTag = window->findChild<QMenu *>(QStringLiteral("groupByTagsMenu"));
        auto *byFile = window->findChild<QMenu *>(QStringLiteral("groupByFilesMenu"));
        // "Second" was added last, so it leads the recent menu. The tag "review" lists both
        // bookmarks, also newest first.
        QCOMPARE(MenuTitles(recent), (QStringList{"Second", "Page seven"}));
        QCOMPARE(MenuTitles(byTag), (QStringList{"draft", "review"}));
        QCOMPARE(MenuTitles(byTag->actions()[1]->menu()), (QStringList{"Second", "Page seven"}));
        QCOMPARE(MenuTitles(byFile), QStringList{"Sample.xps"});

        // Reopening from the menu opens the file at the bookmark's page.
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
        QMenu menu;
        controller->menuNeedsUpdate(&menu);
        // Item 1 is "Page seven", and triggering it opens a new window at index 6.
        menu.actions()[1]->trigger();
        QCOMPARE(application.windows().size(), size_t(1));
        window = application.windows().front();
        QVERIFY(WaitFor([window] { return window->pageView()->hasDocument(); }));
        QCOMPARE(window->pageView()->currentPage(), 6);
        QCOMPARE(window->windowTitle(), QStringLiteral("Sample.xps (page 7 of 9)"));

        // The manage window: outline, filter by tag, remove.
        controller->showWindow();
        QTreeWidget *outline = controller->tocView();
        // The outline has three top-level items: "All", the tags (draft and review) and the files.
        QCOMPARE(outline->topLevelItemCount(), 3);
        QCOMPARE(outline->topLevelItem(0)->text(0), QStringLiteral("All"));
        QCOMPARE(outline->topLevelItem(1)->childCount(), 2);
        QCOMPARE(outline->topLevelItem(2)->child(0)->text(0), QStringLiteral("Sample.xps"));
        QCOMPARE(controller->tableView()->rowCount(), 2);
        // Selecting "draft" limits the table to that tag's one bookmark and shows its tags in
        // column 1.
        outline->setCurrentItem(outline->topLevelItem(1)->child(0)); // draft
        QCOMPARE(controller->tableView()->rowCount(), 1);
        QCOMPARE(controller->tableView()->item(0, 0)->text(), QStringLiteral("Page seven"));
        QCOMPARE(controller->tableView()->item(0, 1)->text(), QStringLiteral("draft, review"));
        controller->tableView()->selectRow(0);
        // The selected row's bookmark is removed from the store. The file's count stays at 2, and
        // only the "review" tag is left in the outline.
        controller->remove();
        QVERIFY(!controller->store().bookmarkByURL(seventh));
        QCOMPARE(RefCount(m_Sample), 2);
        QCOMPARE(outline->topLevelItem(1)->childCount(), 1);
        QCOMPARE(controller->tableView()->rowCount(), 1);
        controller->close();
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
    }

    // Bookmarks of the same page of two files stay apart, whether their names differ only in a byte that is
    // no UTF-8 or they share one name in two folders: a bookmark, a file and a list entry each, nothing of
    // the first proposed for the second, and each opens its own file at its page.
    void twoFilesKeepABookmarkEach_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("shownName");
        // Each name holds one byte that is not valid UTF-8, so the window title shows U+FFFD in
        // its place, while the two stored paths must stay distinct.
        QTest::newRow("names apart by a byte that is no UTF-8")
            << QByteArray("na\xefve.xps") << QByteArray("na\xeeve.xps") << QStringLiteral("na\uFFFDve.xps");
        QTest::newRow("one name in two folders")
            << QByteArray("docs/report.xps") << QByteArray("docs2/report.xps")
            << QStringLiteral("report.xps");
    }
    void twoFilesKeepABookmarkEach() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, shownName);
        ScratchFolder library;
        const struct {
            std::filesystem::path file;
            QString title;
        } bookmarks[] = {{library / first.toStdString(), QStringLiteral("first")},
                         {library / second.toStdString(), QStringLiteral("second")}};
        // Parent folders are created first because one row puts the files in the subfolders docs
        // and docs2.
        for (const auto &bookmark : bookmarks) {
            std::filesystem::create_directories(bookmark.file.parent_path());
            std::filesystem::copy_file(m_Sample, bookmark.file);
        }
        Application application;
        BookmarkController *controller = application.bookmarkController();
        for (const auto &bookmark : bookmarks) {
            DocumentWindow *window = application.OpenFile(bookmark.file);
            QVERIFY(window);
            QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
            // Index 3 is page 4, so the key ends in "pageNo:4".
            window->pageView()->goToPage(3);
            QCOMPARE(BookmarkController::currentURL(window), PathStoreText(bookmark.file) + "pageNo:4");
            window->findChild<QAction *>(QStringLiteral("AddBookmark"))->trigger();
            // The second file's panel proposes no tags, so nothing of the first file's bookmark
            // carries over.
            QCOMPARE(controller->tagField()->text(), QString());
            controller->titleField()->setText(bookmark.title);
            controller->tagField()->setText(bookmark.title + QStringLiteral(" tag"));
            controller->addPanel()->accept();
            // Waiting until no window remains keeps the next open, and the window count check in
            // OpenFromRecentMenu, reliable.
            window->close();
            QVERIFY(WaitFor([&] { return application.windows().empty(); }));
        }
        // Read back with SQLite itself.
        QCOMPARE(QueryValue(StorePath(), "SELECT count(*) FROM Bookmark"), QStringLiteral("2"));
        // Both titles are present in the raw table, sorted as "first,second".
        QCOMPARE(QueryValue(StorePath(), "SELECT group_concat(title, ',') FROM (SELECT title FROM Bookmark "
                                         "ORDER BY title)"),
                 QStringLiteral("first,second"));
        QCOMPARE(controller->store().allFiles().size(), size_t(2));
        for (const auto &bookmark : bookmarks) {
            const std::optional<XPSBookmark> stored =
                controller->store().bookmarkByURL(PathStoreText(bookmark.file) + "pageNo:4");
            QVERIFY(stored);
            QCOMPARE(stored->title, bookmark.title);
            QCOMPARE(stored->file.path, bookmark.file);
            // Each file has its own entry in the bookmarked-file list, and each entry resolves to
            // that file's exact path.
            QCOMPARE(ResolveSecurityScopedBookmark(bookmark.file, kBookmarkURLFileName), bookmark.file);
        }

        for (const auto &bookmark : bookmarks) {
            // Each bookmark is chosen by its title and must open its own file at index 3, titled
            // with the name as shown.
            DocumentWindow *window = OpenFromRecentMenu(application, *controller, bookmark.title);
            QVERIFY(window);
            QCOMPARE(window->document().filePath(), bookmark.file);
            QVERIFY(WaitFor([window] { return window->pageView()->hasDocument(); }));
            QCOMPARE(window->pageView()->currentPage(), 3);
            QCOMPARE(window->windowTitle(), shownName + QStringLiteral(" (page 4 of 9)"));
            window->close();
            QVERIFY(WaitFor([&] { return application.windows().empty(); }));
        }
    }

    // A bookmark stored before, under the file's name and the page, is still found for its file (its tags
    // proposed, and adding it again updates it rather than making a second), opened at the page after "No:"
    // and removed; another file of the same name does not take it.
    void bookmarksStoredUnderTheFileNameStillWork() {
        ScratchFolder library;
        const std::filesystem::path mine = library / "docs" / "report.xps";
        const std::filesystem::path other = library / "docs2" / "report.xps";
        for (const std::filesystem::path &file : {mine, other}) {
            std::filesystem::create_directories(file.parent_path());
            std::filesystem::copy_file(m_Sample, file);
        }
        {
            BookmarkStore store;
            QVERIFY(store.Open(StorePath()));
            // These keys use the older form, the file name followed by the page, with no folder in
            // them.
            QVERIFY(store.AddBookmark("report.xpspageNo:3", "old third", mine, "report.xps", "kept"));
            QVERIFY(store.AddBookmark("report.xpspageNo:5", "old fifth", mine, "report.xps", {}));
        }
        Application application;
        BookmarkController *controller = application.bookmarkController();
        // Opened from the menu at its page.
        DocumentWindow *window = OpenFromRecentMenu(application, *controller, QStringLiteral("old fifth"));
        QVERIFY(window);
        QCOMPARE(window->document().filePath(), mine);
        QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
        // "report.xpspageNo:5" opens at index 4, one less than the number after "No:".
        QCOMPARE(window->pageView()->currentPage(), 4);

        // Found for its own file: its tags are proposed, and adding it again keeps one bookmark.
        window->pageView()->goToPage(2);
        window->findChild<QAction *>(QStringLiteral("AddBookmark"))->trigger();
        QCOMPARE(controller->tagField()->text(), QStringLiteral("kept"));
        controller->titleField()->setText(QStringLiteral("third"));
        // Accepting moves the bookmark to the path-based key. The old key no longer finds
        // anything, and the total stays at 2.
        controller->addPanel()->accept();
        QCOMPARE(controller->store().AllBookmarks().size(), size_t(2));
        QVERIFY(!controller->store().bookmarkByURL("report.xpspageNo:3"));
        const std::optional<XPSBookmark> third =
            controller->store().bookmarkByURL(PathStoreText(mine) + "pageNo:3");
        QVERIFY(third);
        QCOMPARE(third->title, QStringLiteral("third"));
        QCOMPARE(controller->store().tagsString(third->id), QStringLiteral("kept"));
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));

        // The other report.xps leaves the old bookmark of page 5 alone.
        window = application.OpenFile(other);
        QVERIFY(window);
        QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
        // Index 4 of the other file gives the same page 5. No tags are proposed, and the new
        // bookmark is a third one, while the old key still points at the first file.
        window->pageView()->goToPage(4);
        window->findChild<QAction *>(QStringLiteral("AddBookmark"))->trigger();
        QCOMPARE(controller->tagField()->text(), QString());
        controller->titleField()->setText(QStringLiteral("other fifth"));
        controller->addPanel()->accept();
        QCOMPARE(controller->store().AllBookmarks().size(), size_t(3));
        QCOMPARE(controller->store().bookmarkByURL("report.xpspageNo:5")->file.path, mine);
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));

        // Removed from the manage window.
        controller->showWindow();
        QTableWidget *table = controller->tableView();
        QCOMPARE(table->rowCount(), 3);
        // The row is found by title because the table order is not assumed, and only that row is
        // selected before removing.
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == QStringLiteral("old fifth"))
                table->selectRow(row);
        controller->remove();
        QVERIFY(!controller->store().bookmarkByURL("report.xpspageNo:5"));
        QCOMPARE(controller->store().AllBookmarks().size(), size_t(2));
        controller->close();
    }

    void bookmarkOfAMissingFileOffersRemoval() {
        ScratchFolder library;
        std::filesystem::copy_file(m_Sample, library / "Gone.xps");
        BookmarkController controller;
        // The bookmark is stored while the file exists. The file is then deleted, so opening it
        // later has to fail.
        QVERIFY(
            controller.store().AddBookmark("Gone.xpspageNo:2", "t", library / "Gone.xps", "Gone.xps", {}));
        std::filesystem::remove(library / "Gone.xps");
        // Opening fails and shows an alert that names the missing file.
        QVERIFY(!controller.openBookmark("Gone.xpspageNo:2"));
        QMessageBox *alert = controller.missingFileAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("The file “Gone.xps” of this bookmark cannot be found."));
        // The alert's default button removes the bookmark from the store.
        alert->defaultButton()->click();
        QVERIFY(!controller.store().bookmarkByURL("Gone.xpspageNo:2"));
    }
};

// QTEST_MAIN supplies main, which creates the application object the widgets need and runs every
// private slot as a test.
QTEST_MAIN(BookmarksTest)
#include "BookmarksTest.moc"
