// Property lists kept in the "Folivo-Info" data folder (Collections, the bookmarked files). A list
// that exists but cannot be read is moved aside, kept under a new name, so that the next write starts
// afresh without losing it; one that is not a regular file is left in place and never opened for reading.
// The first use of the folder in a run removes the temporaries a killed writer left there.
#pragma once

#include "platform/StoreTrouble.h"

#include <QString>
#include <QVariantMap>

#include <filesystem>

// The folder "Folivo-Info", made when missing.
std::filesystem::path InfoFolder();

// Loads the named list into `dictionary` and returns true. Otherwise `dictionary` is left empty and
// false returned: a missing list is created empty; an empty file counts as an empty list; a damaged one
// (unreadable, not a property list, or its root no dictionary) is moved aside and one that is not a
// regular file left alone, either told in `trouble`.
bool ReadInfoPlist(QVariantMap &dictionary, const QString &fileName, StoreTrouble *trouble = nullptr);
// Writes the list whole through a temporary file renamed onto it; false when that fails.
bool WriteInfoPlist(const QVariantMap &dictionary, const QString &fileName);
