// The user's preferences: one property list "Defaults.plist" in $XDG_CONFIG_HOME/Folivo (default
// ~/.config/Folivo), read on each call and written as each value changes. No defaults are registered.
#pragma once

#include <QString>
#include <QVariant>

// The stored value; invalid when the key is missing.
QVariant GetUserDefault(const QString &key);
void SetUserDefault(const QVariant &value, const QString &key);
void RemoveUserDefault(const QString &key);
