// The message that a store (Collections, bookmarks, defaults) could not be used as it was: moved aside and
// an empty one started, or left in place.
#pragma once

#include "platform/StoreTrouble.h"

#include <QString>

class QWidget;

// A window-modal message on `parent`, named `objectName`, deleted when closed.
void ShowStoreTroubleAlert(QWidget *parent, const QString &title, const StoreTrouble &trouble,
                           const QString &objectName);
