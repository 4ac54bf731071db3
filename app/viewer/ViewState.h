// The remembered view of the most recently used files: one dictionary per file path (in the form that gives
// its bytes back, PathStoreText) under "Queltofilesinfo" in the user defaults, at most 20, the least recently
// written going first.
#pragma once

#include <QString>
#include <QVariant>

#include <filesystem>
#include <optional>

inline constexpr int kMaximumViewStates = 20;

// Sidebar states: 1 outline tab, 2 thumbnails tab, 3 search tab, 4 sidebar hidden.
enum SidebarState { kSidebarOutline = 1, kSidebarThumbnails = 2, kSidebarSearch = 3, kSidebarHidden = 4 };

// Reads the file's entry, sets the key and "updated at", drops the oldest entries beyond 20 (never this
// one) and writes the defaults back.
void SetUserPreference(const std::filesystem::path &filePath, const QString &key, const QVariant &value);
// The same for several keys in one write.
void SetUserPreferences(const std::filesystem::path &filePath, const QVariantMap &values);
// The value of the key in the file's entry; invalid when the entry or the key is missing.
QVariant GetUserPreference(const std::filesystem::path &filePath, const QString &key);
// True when the file has an entry.
bool HasUserPreferences(const std::filesystem::path &filePath);

// A value of the type the state keys hold, or nullopt when it is missing or of another type.
std::optional<qlonglong> IntegerValue(const QVariant &value);
std::optional<double> RealValue(const QVariant &value);
std::optional<bool> BoolValue(const QVariant &value);
