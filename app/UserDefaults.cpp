/*
 * Each call reads the whole property list from disk and each change writes the whole map back, so
 * no value is held between calls.
 */
#include "UserDefaults.h"

#include "PropertyList.h"

#include <QDir>

#include <cstdlib>

namespace {

QString DefaultsPath() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    const QString base =
        config && *config ? QString::fromLocal8Bit(config) : QDir::homePath() + QStringLiteral("/.config");
    const QString folder = base + QStringLiteral("/Folivo");
    // Made on every path lookup, so a first write finds the folder in place.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/Defaults.plist");
}

QVariantMap ReadDefaults() {
    const std::optional<QVariant> root = ReadPropertyList(DefaultsPath());
    // An unreadable file or a root that is not a dictionary gives an empty map.
    return root ? root->toMap() : QVariantMap();
}

} // namespace

QVariant GetUserDefault(const QString &key) {
    return ReadDefaults().value(key);
}

void SetUserDefault(const QVariant &value, const QString &key) {
    QVariantMap defaults = ReadDefaults();
    defaults.insert(key, value);
    WritePropertyList(DefaultsPath(), defaults);
}

void RemoveUserDefault(const QString &key) {
    QVariantMap defaults = ReadDefaults();
    // Removing a key that is not stored writes nothing.
    if (defaults.remove(key))
        WritePropertyList(DefaultsPath(), defaults);
}
