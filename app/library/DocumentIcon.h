// The generic icon of an XPS or OpenXPS file that has no preview yet: a page with a folded corner and
// the kind's name.
#pragma once

#include <QImage>

QImage DocumentIcon(bool openXPS);
