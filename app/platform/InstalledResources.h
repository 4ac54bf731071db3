// The files of the resource folder that the conversions need: the table of image file extensions and the
// colour profiles. Without them images would be written without extensions and CMYK output not at all, so
// a start with any of them missing or unreadable is refused.
#pragma once

#include <QStringList>

// The names of the needed resource files that are missing or cannot be read; empty when all are there.
QStringList MissingResources();
