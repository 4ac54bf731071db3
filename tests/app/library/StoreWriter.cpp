// Writes a store over and over until it is killed, printing the number of each completed write, so a
// test can kill it in the middle of a write: "store_writer collections" or "store_writer bookmarks";
// "store_writer collections-named" writes through named temporaries, as on a file system without unnamed
// files. "store_writer read" reads Collections once and prints its entry count, as a new run would.

#include "library/BookmarkStore.h"
#include "library/CollectionsStore.h"
#include "platform/InfoPlist.h"
#include "stream/XSafeOutputFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const bool named = std::strcmp(argv[1], "collections-named") == 0;
    XSafeOutputFile::UseNamedTemporaries(named);
    if (named || std::strcmp(argv[1], "collections") == 0) {
        std::vector<CollectionItem> items;
        for (int write = 1;; ++write) {
            for (int more = 0; more < 200; ++more) {
                CollectionItem item;
                item.xpsPath = QStringLiteral("/library/%1/%2 %3.xps")
                                   .arg(write)
                                   .arg(QString(100, QChar('n')))
                                   .arg(more)
                                   .toStdString();
                item.pdfPath = QStringLiteral("/cache/XPStoPDF%1-%2.pdf").arg(write).arg(more).toStdString();
                item.pageCount = more + 1;
                item.date = QDateTime::currentDateTimeUtc();
                items.push_back(item);
            }
            if (!WriteCollections(items))
                return 1;
            std::printf("%zu\n", items.size());
            std::fflush(stdout);
        }
    }
    if (std::strcmp(argv[1], "read") == 0) {
        QVariantMap store;
        ReadInfoPlist(store, kCollectionsFileName);
        std::printf("%d\n", int(store.size()));
        return 0;
    }
    if (std::strcmp(argv[1], "bookmarks") == 0) {
        BookmarkStore store;
        if (!store.Open(InfoFolder() / "Bookmarks.sqlite"))
            return 1;
        for (int count = 1;; ++count) {
            const QString url = QStringLiteral("File.xpspageNo:%1").arg(count);
            if (!store.AddBookmark(url, QString(2000, QChar('t')),
                                   QStringLiteral("/library/File %1.xps").arg(count % 50).toStdString(),
                                   QStringLiteral("File.xps"), QStringLiteral("one, two, tag%1").arg(count)))
                return 1;
            std::printf("%d\n", count);
            std::fflush(stdout);
        }
    }
    return 2;
}
