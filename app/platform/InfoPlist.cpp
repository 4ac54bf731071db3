#include "platform/InfoPlist.h"

#include "FVUtil.h"
#include "platform/PropertyList.h"
#include "platform/StoreFile.h"

#include <QFile>

#include <system_error>

namespace {

std::filesystem::path ListPath(const QString &fileName) {
    const std::filesystem::path folder = InfoFolder();
    RemoveStaleStoreTemporariesOnce(folder);
    return folder / fileName.toStdString();
}

QString QtPath(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

// Renames a damaged file to "<stem> damaged[ N].<extension>" beside it; empty when it cannot.
std::filesystem::path MoveAside(const std::filesystem::path &path) {
    const std::string base = path.stem().string() + " damaged";
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    const std::filesystem::path aside = GetUniqueFileURL(path.parent_path(), base, extension, false);
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    return error ? std::filesystem::path() : aside;
}

} // namespace

std::filesystem::path InfoFolder() {
    return GetApplicationSupportFolder("Folivo-Info");
}

bool ReadInfoPlist(QVariantMap &dictionary, const QString &fileName, std::filesystem::path *movedAside) {
    dictionary.clear();
    const std::filesystem::path path = ListPath(fileName);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        QFile file(QtPath(path));
        file.open(QIODevice::WriteOnly);
        return false;
    }
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 &&
        !error)
        return false;
    const std::optional<QVariant> root = ReadPropertyList(QtPath(path));
    if (root && root->typeId() == QMetaType::QVariantMap) {
        dictionary = root->toMap();
        return true;
    }
    const std::filesystem::path aside = MoveAside(path);
    if (movedAside)
        *movedAside = aside;
    return false;
}

bool WriteInfoPlist(const QVariantMap &dictionary, const QString &fileName) {
    return WritePropertyList(QtPath(ListPath(fileName)), dictionary);
}
