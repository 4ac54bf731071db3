// XML property lists as Qt values: dictionary = QVariantMap, array = QVariantList, string = QString,
// integer = qlonglong, real = double, boolean = bool, date = QDateTime (UTC), data = QByteArray.
#pragma once

#include "resource/XPropertyListParser.h"

#include <QString>
#include <QVariant>

#include <optional>

// Why a list could not be read.
enum class PropertyListFailure {
    None,
    Missing,
    // A file of no bytes.
    Empty,
    // A folder, a FIFO, a device: never opened for reading, so nothing blocks on it.
    NotRegularFile,
    // Unreadable, too large, nested too deep, or not a property list.
    Damaged,
};

// The root of the list in the file (XML or binary form); nullopt, with the reason in `failure` when given,
// when it cannot be read.
std::optional<QVariant> ReadPropertyList(const QString &path, PropertyListFailure *failure = nullptr);
// The same as libplist's nodes, for a caller that changes part of a list and keeps the rest exactly as it
// was read; null when it cannot be read.
XPlistPtr ReadPropertyListNode(const QString &path, PropertyListFailure *failure = nullptr);

// Writes `root` in XML form: the whole file replaces the old one, or nothing changes. False when the
// value holds a type a property list cannot hold, or the file cannot be written.
bool WritePropertyList(const QString &path, const QVariant &root);
bool WritePropertyListNode(const QString &path, plist_t root);

// One node as a Qt value; nullopt for a type the mapping above does not hold.
std::optional<QVariant> PropertyListValue(plist_t node);
// A Qt value as a new node; null for a type a property list cannot hold.
XPlistPtr PropertyListNode(const QVariant &value);
