#include "viewer/ViewState.h"

#include "platform/PathText.h"
#include "platform/UserDefaults.h"

#include <QDateTime>

#include <cmath>

namespace {

const QString kFilesInfoKey = QStringLiteral("Queltofilesinfo");
const QString kUpdatedAtKey = QStringLiteral("updated at");

QVariantMap FilesInfo() {
    const QVariant info = GetUserDefault(kFilesInfoKey);
    return info.typeId() == QMetaType::QVariantMap ? info.toMap() : QVariantMap();
}

QVariantMap Entry(const QVariantMap &files, const QString &key) {
    const QVariant entry = files.value(key);
    return entry.typeId() == QMetaType::QVariantMap ? entry.toMap() : QVariantMap();
}

QDateTime UpdatedAt(const QVariant &entry) {
    const QVariant date = entry.toMap().value(kUpdatedAtKey);
    return date.typeId() == QMetaType::QDateTime ? date.toDateTime() : QDateTime();
}

} // namespace

void SetUserPreference(const std::filesystem::path &filePath, const QString &key, const QVariant &value) {
    SetUserPreferences(filePath, {{key, value}});
}

void SetUserPreferences(const std::filesystem::path &filePath, const QVariantMap &values) {
    const QString file = PathStoreText(filePath);
    QVariantMap files = FilesInfo();
    QVariantMap entry = Entry(files, file);
    entry.insert(values);
    entry.insert(kUpdatedAtKey, QDateTime::currentDateTimeUtc());
    files.insert(file, entry);
    while (files.size() > kMaximumViewStates) {
        // The oldest entry; an entry without a date counts as oldest.
        QString oldest;
        QDateTime oldestDate;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (it.key() == file)
                continue;
            const QDateTime date = UpdatedAt(it.value());
            if (oldest.isNull() || !date.isValid() || (oldestDate.isValid() && date < oldestDate)) {
                oldest = it.key();
                oldestDate = date;
                if (!date.isValid())
                    break;
            }
        }
        files.remove(oldest);
    }
    SetUserDefault(kFilesInfoKey, files);
}

QVariant GetUserPreference(const std::filesystem::path &filePath, const QString &key) {
    return Entry(FilesInfo(), PathStoreText(filePath)).value(key);
}

bool HasUserPreferences(const std::filesystem::path &filePath) {
    return FilesInfo().value(PathStoreText(filePath)).typeId() == QMetaType::QVariantMap;
}

std::optional<qlonglong> IntegerValue(const QVariant &value) {
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    return std::nullopt;
}

std::optional<double> RealValue(const QVariant &value) {
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::Int) {
        const double real = value.toDouble();
        if (std::isfinite(real))
            return real;
    }
    return std::nullopt;
}

std::optional<bool> BoolValue(const QVariant &value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}
