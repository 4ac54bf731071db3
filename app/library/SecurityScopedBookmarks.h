// The list of bookmarked files in "Folivo-Info", keyed by path (in the form that gives its bytes back,
// PathStoreText), each with its bookmark data and a reference count. Without a sandbox the bookmark data is
// the bytes of the file's path itself, so resolving it gives the path back while the reference counting works
// as before.
#pragma once

#include <QString>

#include <filesystem>

extern const QString kBookmarkURLFileName;

// Counts one more reference, making the entry when missing.
bool AddSecurityScopedBookmark(const std::filesystem::path &path, const QString &listName);
// Counts one reference less, removing the entry at the last one.
bool RemoveSecurityScopedBookmark(const std::filesystem::path &path, const QString &listName);
// The file the entry refers to; empty when there is no list, entry or data.
std::filesystem::path ResolveSecurityScopedBookmark(const std::filesystem::path &path,
                                                    const QString &listName);
