// The message that a damaged store (Collections, bookmarks) was moved aside and an empty one started.
#pragma once

#include <QString>

#include <filesystem>

class QWidget;

// A window-modal message on `parent`, named `objectName`, deleted when closed.
void ShowStoreMovedAsideAlert(QWidget *parent, const QString &title, const std::filesystem::path &movedAside,
                              const QString &objectName);
