// The user defaults: one XML property list under $XDG_CONFIG_HOME/Folivo/, read and written whole on every
// access, so windows share nothing in memory. The first read of a run removes the temporaries a killed
// writer left beside it.
#pragma once

#include <QString>
#include <QVariant>

// The defaults file; $XDG_CONFIG_HOME falls back to ~/.config.
QString UserDefaultsPath();
// The value of a top-level key; invalid when the file or the key is missing or the file is damaged.
QVariant UserDefault(const QString &key);
// Sets a top-level key and writes the file; a damaged file is replaced by one holding the key.
void SetUserDefault(const QString &key, const QVariant &value);
