// XML property lists as Qt values: dictionary = QVariantMap, array = QVariantList, string = QString,
// integer = qlonglong, real = double, boolean = bool, date = QDateTime (UTC), data = QByteArray.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The root of the list in the file (XML or binary form). Nullopt when the file is missing, unreadable,
// larger than the limit, or not a property list.
std::optional<QVariant> ReadPropertyList(const QString &path);

// Writes `root` in XML form: the whole file replaces the old one, or nothing changes. False when the
// value holds a type a property list cannot hold, or the file cannot be written.
bool WritePropertyList(const QString &path, const QVariant &root);
