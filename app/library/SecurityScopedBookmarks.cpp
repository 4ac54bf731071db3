#include "library/SecurityScopedBookmarks.h"

#include "platform/InfoPlist.h"

#include <QVariantMap>

const QString kBookmarkURLFileName = QStringLiteral("BookmarkURL.plist");

namespace {

const QString kURLData = QStringLiteral("URLData");
const QString kRefCount = QStringLiteral("RefCount");

} // namespace

bool AddSecurityScopedBookmark(const QString &path, const QString &listName) {
    QVariantMap list;
    ReadInfoPlist(list, listName);
    QVariantMap entry = list.value(path).toMap();
    if (list.contains(path) && entry.contains(kRefCount)) {
        entry.insert(kRefCount, entry.value(kRefCount).toLongLong() + 1);
    } else {
        entry.insert(kURLData, path.toUtf8());
        entry.insert(kRefCount, qlonglong(1));
    }
    list.insert(path, entry);
    return WriteInfoPlist(list, listName);
}

bool RemoveSecurityScopedBookmark(const QString &path, const QString &listName) {
    QVariantMap list;
    if (!ReadInfoPlist(list, listName))
        return false;
    const QVariantMap entry = list.value(path).toMap();
    const qlonglong count = entry.value(kRefCount).toLongLong();
    if (count < 2) {
        list.remove(path);
    } else {
        QVariantMap lowered = entry;
        lowered.insert(kRefCount, count - 1);
        list.insert(path, lowered);
    }
    return WriteInfoPlist(list, listName);
}

std::filesystem::path ResolveSecurityScopedBookmark(const QString &path, const QString &listName) {
    QVariantMap list;
    if (!ReadInfoPlist(list, listName))
        return {};
    const QByteArray data = list.value(path).toMap().value(kURLData).toByteArray();
    if (data.isEmpty())
        return {};
    return std::filesystem::path(QString::fromUtf8(data).toStdString());
}
