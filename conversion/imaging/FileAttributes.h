// Attributes the image converters give every file they write: permissions and modification date.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

class KitFileAttributes {
public:
    // Permission bits (07777 at most) of the written file; none keeps what the file was made with.
    std::optional<std::filesystem::perms> posixPermissions;
    // The written file's modification date; none keeps the time of writing.
    std::optional<std::chrono::system_clock::time_point> modificationDate;
};

// Gives the file at `path` the attributes (none: nothing to do). False when one cannot be set.
bool ApplyFileAttributes(const std::filesystem::path &path, const KitFileAttributes *attributes);
