// The texts shown to the user, looked up by key in the string table of the resources.
#pragma once

#include <QString>
#include <QStringList>

// The English text of the key; the key itself when the table has no such entry.
QString LocalizedString(const char *key);
// The names joined by commas, followed by "and N more" when `total` counts more than those.
QString ShortenedList(const QStringList &names, qsizetype total);
