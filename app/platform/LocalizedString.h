// The texts shown to the user, looked up by key in the string table of the resources.
#pragma once

#include <QString>
#include <QStringList>

// The English text of the key; the key itself when the table has no such entry.
QString LocalizedString(const char *key);
// The names joined by commas, followed by "and N more" when `total` counts more than those.
QString ShortenedList(const QStringList &names, qsizetype total);
// The most characters of a name a message shows.
inline constexpr qsizetype kShownNameCharacters = 50;
// The name, or when it is longer than that its start and its end around "…", as file managers shorten a
// name in their messages.
QString ShortenedName(const QString &name);
