/*
 * Keeps a reference count per path in a property list that is read and written whole through
 * ReadInfoPlist and WriteInfoPlist. Adding raises the count, or makes an entry holding the path's
 * bytes. Removing lowers the count, or drops the entry. Resolving turns the stored bytes back into
 * a path. Each call reads the file afresh, so calls see each other's changes only through the
 * file.
 */
#include "library/SecurityScopedBookmarks.h"

#include "platform/InfoPlist.h"
#include "platform/PathText.h"

#include <QVariantMap>

const QString kBookmarkURLFileName = QStringLiteral("BookmarkURL.plist");

namespace {

const QString kURLData = QStringLiteral("URLData");
const QString kRefCount = QStringLiteral("RefCount");

} // namespace

bool AddSecurityScopedBookmark(const std::filesystem::path &path, const QString &listName) {
    const QString key = PathStoreText(path);
    QVariantMap list;
    ReadInfoPlist(list, listName);
    QVariantMap entry = list.value(key).toMap();
    // An entry without a RefCount starts over at 1, and so does a missing one; its data is
    // rewritten.
    if (list.contains(key) && entry.contains(kRefCount)) {
        entry.insert(kRefCount, entry.value(kRefCount).toLongLong() + 1);
    } else {
        entry.insert(kURLData, QByteArray::fromStdString(path.native()));
        entry.insert(kRefCount, qlonglong(1));
    }
    list.insert(key, entry);
    return WriteInfoPlist(list, listName);
}

bool RemoveSecurityScopedBookmark(const std::filesystem::path &path, const QString &listName) {
    const QString key = PathStoreText(path);
    QVariantMap list;
    if (!ReadInfoPlist(list, listName))
        return false;
    const QVariantMap entry = list.value(key).toMap();
    const qlonglong count = entry.value(kRefCount).toLongLong();
    // A missing entry reads as count 0 and lands here too, so removing an unknown path still
    // rewrites the list.
    if (count < 2) {
        list.remove(key);
    } else {
        QVariantMap lowered = entry;
        lowered.insert(kRefCount, count - 1);
        list.insert(key, lowered);
    }
    return WriteInfoPlist(list, listName);
}

std::filesystem::path ResolveSecurityScopedBookmark(const std::filesystem::path &path,
                                                    const QString &listName) {
    QVariantMap list;
    if (!ReadInfoPlist(list, listName))
        return {};
    const QByteArray data = list.value(PathStoreText(path)).toMap().value(kURLData).toByteArray();
    if (data.isEmpty())
        return {};
    return data.toStdString();
}
