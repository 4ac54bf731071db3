#include "platform/LocalizedString.h"

#include <QFile>
#include <QHash>
#include <QStringList>

// The resources of a static library are registered by hand.
static void InitialiseResources() {
    Q_INIT_RESOURCE(app);
}

namespace {

// "key = text" lines; blank lines and lines starting with '#' are skipped.
QHash<QString, QString> LoadStringTable() {
    InitialiseResources();
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/Strings.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype separator = line.indexOf(QStringLiteral(" = "));
        if (separator > 0)
            table.insert(line.left(separator), line.mid(separator + 3));
    }
    return table;
}

} // namespace

QString LocalizedString(const char *key) {
    static const QHash<QString, QString> table = LoadStringTable();
    const QString name = QString::fromLatin1(key);
    return table.value(name, name);
}

QString ShortenedList(const QStringList &names, qsizetype total) {
    const QString list = names.join(QStringLiteral(", "));
    if (total <= names.size())
        return list;
    return LocalizedString("ListAndMoreMsg").arg(list, QString::number(total - names.size()));
}

QString ShortenedName(const QString &name) {
    if (name.size() <= kShownNameCharacters)
        return name;
    // Half the room before the ellipsis and half after, no surrogate pair cut in two.
    qsizetype head = (kShownNameCharacters - 1) / 2;
    qsizetype tail = name.size() - (kShownNameCharacters - 1 - head);
    if (name[head - 1].isHighSurrogate())
        --head;
    if (name[tail].isLowSurrogate())
        ++tail;
    return name.left(head) + QChar(0x2026) + name.mid(tail);
}
