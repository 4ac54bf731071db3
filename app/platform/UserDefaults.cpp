#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include "platform/PropertyList.h"
#include "platform/StoreFile.h"

namespace {

QVariantMap ReadDefaults() {
    RemoveStaleStoreTemporariesOnce(QFileInfo(UserDefaultsPath()).absolutePath().toStdString());
    const std::optional<QVariant> root = ReadPropertyList(UserDefaultsPath());
    return root && root->typeId() == QMetaType::QVariantMap ? root->toMap() : QVariantMap();
}

} // namespace

QString UserDefaultsPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QFileInfo(config).isAbsolute())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Folivo/Defaults.plist");
}

QVariant UserDefault(const QString &key) {
    return ReadDefaults().value(key);
}

void SetUserDefault(const QString &key, const QVariant &value) {
    QVariantMap defaults = ReadDefaults();
    defaults.insert(key, value);
    QDir().mkpath(QFileInfo(UserDefaultsPath()).absolutePath());
    WritePropertyList(UserDefaultsPath(), defaults);
}
