// A process killed in the middle of writing a store leaves a store that reads whole: Collections.plist is
// replaced only by a complete file, Bookmarks.sqlite keeps every committed bookmark; the temporary a
// killed writer leaves beside a property list (where the file system has no unnamed files) goes when the
// next run reads the store.

#include "AppFixtures.h"
#include "library/BookmarkStore.h"
#include "platform/InfoPlist.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class StoreCrashTest : public QObject {
    Q_OBJECT

private:
    // Starts the writer, kills it once it has reported `writes` completed writes, and returns the last
    // number it reported.
    static qlonglong KillWriterAfter(const char *store, int writes) {
        QProcess writer;
        writer.start(QStringLiteral(FOLIVO_STORE_WRITER), {QString::fromLatin1(store)});
        if (!writer.waitForStarted())
            return -1;
        qlonglong last = 0;
        int seen = 0;
        while (seen < writes && writer.waitForReadyRead(30000)) {
            while (writer.canReadLine()) {
                last = writer.readLine().trimmed().toLongLong();
                ++seen;
            }
        }
        writer.kill();
        writer.waitForFinished();
        // What it printed before it died counts too.
        for (const QByteArray &line : writer.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                last = line.trimmed().toLongLong();
        return last;
    }

private slots:
    void collectionsSurvivesAKillDuringAWrite_data() {
        QTest::addColumn<int>("writes");
        QTest::newRow("early") << 2;
        QTest::newRow("later") << 7;
        QTest::newRow("long") << 15;
    }
    void collectionsSurvivesAKillDuringAWrite() {
        QFETCH(int, writes);
        PrivateDataHome home;
        const qlonglong last = KillWriterAfter("collections", writes);
        QVERIFY(last >= 200 * writes);
        QVariantMap store;
        StoreTrouble trouble;
        QVERIFY(ReadInfoPlist(store, QStringLiteral("Collections.plist"), &trouble));
        QVERIFY(!trouble);
        // The last write reported, or the one after it had it completed.
        QVERIFY(store.size() == last || store.size() == last + 200);
    }

    void theNextRunRemovesTheTemporaryAKilledWriterLeft() {
        PrivateDataHome home;
        const auto temporaries = [] {
            std::vector<std::filesystem::path> found;
            for (const auto &entry : std::filesystem::directory_iterator(InfoFolder()))
                if (const std::string name = entry.path().filename().string();
                    name.starts_with(".Collections.plist.") && name.ends_with(".part"))
                    found.push_back(entry.path());
            return found;
        };
        // A writer that may not make a file as large as its next store dies of SIGXFSZ in the middle of
        // writing that store's temporary.
        // Only a file system without unnamed temporary files leaves one: the writer takes that road.
        QVERIFY(KillWriterAfter("collections-named", 3) >= 600);
        const auto size = std::filesystem::file_size(InfoFolder() / "Collections.plist");
        QProcess writer;
        writer.start(QStringLiteral("prlimit"),
                     {QStringLiteral("--fsize=%1").arg(size + size / 6), QStringLiteral(FOLIVO_STORE_WRITER),
                      QStringLiteral("collections-named")});
        QVERIFY(writer.waitForFinished(120000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        QVERIFY(!temporaries().empty());
        // A temporary a live writer holds stays.
        const std::filesystem::path held = InfoFolder() / ".Collections.plist.0123456789abcdef.part";
        const int fd = ::open(held.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        // Nothing else beside the stores goes.
        const std::filesystem::path other = InfoFolder() / ".Collections.plist.note.part";
        std::filesystem::copy_file(InfoFolder() / "Collections.plist", other);

        // The first read of this run sweeps the folder.
        QVariantMap store;
        QVERIFY(ReadInfoPlist(store, QStringLiteral("Collections.plist")));
        QVERIFY(store.size() >= 600);
        std::vector<std::filesystem::path> left = temporaries();
        std::sort(left.begin(), left.end());
        QCOMPARE(left, (std::vector<std::filesystem::path>{held, other}));
        ::close(fd);

        // Once its writer is gone, the next run takes it too.
        QProcess next;
        next.start(QStringLiteral(FOLIVO_STORE_WRITER), {QStringLiteral("read")});
        QVERIFY(next.waitForFinished());
        QCOMPARE(next.readAllStandardOutput().trimmed().toLongLong(), qlonglong(store.size()));
        QCOMPARE(temporaries(), std::vector<std::filesystem::path>{other});
    }

    void bookmarksKeepEveryCommittedChangeAfterAKill_data() {
        QTest::addColumn<int>("writes");
        QTest::newRow("early") << 3;
        QTest::newRow("later") << 40;
        QTest::newRow("long") << 300;
    }
    void bookmarksKeepEveryCommittedChangeAfterAKill() {
        QFETCH(int, writes);
        PrivateDataHome home;
        const qlonglong last = KillWriterAfter("bookmarks", writes);
        QVERIFY(last >= writes);
        BookmarkStore store;
        QVERIFY(store.Open(InfoFolder() / "Bookmarks.sqlite"));
        QVERIFY(!store.trouble());
        const qlonglong count = qlonglong(store.AllBookmarks().size());
        QVERIFY(count == last || count == last + 1);
        const std::optional<XPSBookmark> newest =
            store.bookmarkByURL(QStringLiteral("File.xpspageNo:%1").arg(last));
        QVERIFY(newest);
        QCOMPARE(store.tagsString(newest->id), QStringLiteral("one, two, tag%1").arg(last));
    }
};

QTEST_MAIN(StoreCrashTest)
#include "StoreCrashTest.moc"
