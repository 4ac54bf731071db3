// A process killed in the middle of writing a store leaves a store that reads whole: Collections.plist is
// replaced only by a complete file, Bookmarks.sqlite keeps every committed bookmark.

#include "AppFixtures.h"
#include "BookmarkStore.h"
#include "InfoPlist.h"

#include <QProcess>
#include <QtTest>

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
        std::filesystem::path aside;
        QVERIFY(ReadInfoPlist(store, QStringLiteral("Collections.plist"), &aside));
        QVERIFY(aside.empty());
        // The last write reported, or the one after it had it completed.
        QVERIFY(store.size() == last || store.size() == last + 200);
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
        QVERIFY(store.movedAside().empty());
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
