// The user defaults: one XML property list under $XDG_CONFIG_HOME/Folivo/, read whole on every access, so
// windows share nothing in memory; a change touches its key alone and every other value is written back
// exactly as it was read. A change returns at once: the whole file is written by the property lists' writer
// (PropertyListWriter.h), and until it is on disk the defaults are read as the latest change left them. The
// first read of a run removes the temporaries a killed writer left beside it. A damaged file is moved aside,
// kept, and a new one started; one that is not a regular file is left in place and nothing is saved.
#pragma once

#include "platform/StoreTrouble.h"

#include <QString>
#include <QVariant>

#include <functional>

// The defaults file; $XDG_CONFIG_HOME falls back to ~/.config.
QString UserDefaultsPath();
// The value of a top-level key; invalid when the file or the key is missing or the file is damaged.
QVariant GetUserDefault(const QString &key);
// Sets a top-level key and has the file written; a damaged file is kept aside and a new one holds the key.
void SetUserDefault(const QString &key, const QVariant &value);
// Removes a top-level key and has the file written; a file without the key is left as it is, a damaged one
// kept aside.
void RemoveUserDefault(const QString &key);
// Told each time the defaults file is moved aside, and once for each file found in its place that is no
// regular file; an empty function stops the telling.
void SetUserDefaultsTroubleHandler(std::function<void(const StoreTrouble &)> handler);
