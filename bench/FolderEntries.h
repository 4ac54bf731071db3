// The entries of an output folder, to tell the files a run added from those that were there before.
#pragma once

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

// The paths of the folder's entries; empty when it cannot be read.
inline std::set<std::filesystem::path> FolderEntries(const std::filesystem::path &folder) {
    std::set<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.insert(it->path());
    return entries;
}

// The entries of the folder now that are not in `before`.
inline std::vector<std::filesystem::path> EntriesAdded(const std::filesystem::path &folder,
                                                       const std::set<std::filesystem::path> &before) {
    std::vector<std::filesystem::path> added;
    for (const std::filesystem::path &entry : FolderEntries(folder))
        if (!before.contains(entry))
            added.push_back(entry);
    return added;
}
