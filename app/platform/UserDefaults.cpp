#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include "platform/PropertyList.h"
#include "platform/PropertyListWriter.h"
#include "platform/StoreFile.h"

#include <mutex>
#include <tuple>

#include <sys/stat.h>

namespace {

std::mutex troubleLock;
std::function<void(const StoreTrouble &)> troubleHandler;
// The file left in place the handler was last told about: met again on every read, it is told once.
// Known by device, inode and change time, as a new file may take the inode of one removed.
std::tuple<dev_t, ino_t, time_t, long> toldInPlace{};

void Tell(const StoreTrouble &trouble) {
    std::function<void(const StoreTrouble &)> handler;
    {
        const std::lock_guard<std::mutex> guard(troubleLock);
        if (!troubleHandler)
            return;
        if (trouble.kind == StoreTrouble::Kind::NotRegularFile) {
            struct stat status {};
            if (::lstat(trouble.path.c_str(), &status) != 0)
                return;
            const auto identity =
                std::tuple(status.st_dev, status.st_ino, status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
            if (identity == toldInPlace)
                return;
            toldInPlace = identity;
        }
        handler = troubleHandler;
    }
    handler(trouble);
}

// The defaults as the file holds them, or as the latest change left them while it is not yet on disk, a
// dictionary: values the viewer does not own are written back exactly as read. `writable` is cleared when
// the file is no regular file.
XPlistPtr ReadDefaults(bool *writable = nullptr) {
    const QString path = UserDefaultsPath();
    if (XPlistPtr pending = PendingPropertyList(path))
        return pending;
    RemoveStaleStoreTemporariesOnce(QFileInfo(path).absoluteFilePath().toStdString());
    PropertyListFailure failure = PropertyListFailure::None;
    XPlistPtr root = ReadPropertyListNode(path, &failure);
    if (root && plist_get_node_type(root.get()) == PLIST_DICT)
        return root;
    if (failure == PropertyListFailure::NotRegularFile) {
        if (writable)
            *writable = false;
        Tell({StoreTrouble::Kind::NotRegularFile, path.toStdString()});
    } else if (failure == PropertyListFailure::Damaged || failure == PropertyListFailure::None) {
        if (std::filesystem::path aside = MoveStoreAside(path.toStdString()); !aside.empty())
            Tell({StoreTrouble::Kind::MovedAside, aside});
    }
    return XPlistPtr(plist_new_dict());
}

} // namespace

QString UserDefaultsPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QFileInfo(config).isAbsolute())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Folivo/Defaults.plist");
}

QVariant GetUserDefault(const QString &key) {
    const XPlistPtr defaults = ReadDefaults();
    const plist_t value = plist_dict_get_item(defaults.get(), key.toUtf8().constData());
    return value ? PropertyListValue(value).value_or(QVariant()) : QVariant();
}

void RemoveUserDefault(const QString &key) {
    XPlistPtr defaults = ReadDefaults();
    const QByteArray name = key.toUtf8();
    if (!plist_dict_get_item(defaults.get(), name.constData()))
        return;
    plist_dict_remove_item(defaults.get(), name.constData());
    WritePropertyListLater(UserDefaultsPath(), std::move(defaults));
}

void SetUserDefault(const QString &key, const QVariant &value) {
    bool writable = true;
    XPlistPtr defaults = ReadDefaults(&writable);
    XPlistPtr node = PropertyListNode(value);
    if (!writable || !node)
        return;
    plist_dict_set_item(defaults.get(), key.toUtf8().constData(), node.release());
    QDir().mkpath(QFileInfo(UserDefaultsPath()).absolutePath());
    WritePropertyListLater(UserDefaultsPath(), std::move(defaults));
}

void SetUserDefaultsTroubleHandler(std::function<void(const StoreTrouble &)> handler) {
    const std::lock_guard<std::mutex> guard(troubleLock);
    troubleHandler = std::move(handler);
    toldInPlace = {};
}
