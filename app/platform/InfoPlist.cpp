/*
 * Resolves list names to files in the Info folder and reads or writes them as property lists. The
 * first time a path is built, stale temporaries left by an earlier writer are removed. Reading
 * handles each kind of failure in its own way and can report it through an optional StoreTrouble.
 */
#include "platform/InfoPlist.h"

#include "FVUtil.h"
#include "platform/PropertyList.h"
#include "platform/StoreFile.h"

#include <QFile>

namespace {

std::filesystem::path ListPath(const QString &fileName) {
    const std::filesystem::path path = InfoFolder() / fileName.toStdString();
    RemoveStaleStoreTemporariesOnce(path);
    return path;
}

QString QtPath(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

} // namespace

std::filesystem::path InfoFolder() {
    return GetApplicationSupportFolder("Folivo-Info");
}

bool ReadInfoPlist(QVariantMap &dictionary, const QString &fileName, StoreTrouble *trouble) {
    dictionary.clear();
    const std::filesystem::path path = ListPath(fileName);
    PropertyListFailure failure = PropertyListFailure::None;
    const std::optional<QVariant> root = ReadPropertyList(QtPath(path), &failure);
    // Any root that is not a dictionary falls through to the switch, where None is handled like
    // Damaged.
    if (root && root->typeId() == QMetaType::QVariantMap) {
        dictionary = root->toMap();
        return true;
    }
    StoreTrouble found;
    switch (failure) {
    case PropertyListFailure::Missing: {
        QFile file(QtPath(path));
        // Opening for writing creates an empty file, so the next read finds Empty rather than
        // Missing.
        file.open(QIODevice::WriteOnly);
        break;
    }
    case PropertyListFailure::Empty:
        break;
    case PropertyListFailure::NotRegularFile:
        found = {StoreTrouble::Kind::NotRegularFile, path};
        break;
    case PropertyListFailure::None:
    case PropertyListFailure::Damaged:
        // When the move aside fails, found stays empty and the caller hears of no trouble.
        if (std::filesystem::path aside = MoveStoreAside(path); !aside.empty())
            found = {StoreTrouble::Kind::MovedAside, aside};
        break;
    }
    if (trouble)
        *trouble = found;
    return false;
}

bool WriteInfoPlist(const QVariantMap &dictionary, const QString &fileName) {
    return WritePropertyList(QtPath(ListPath(fileName)), dictionary);
}
