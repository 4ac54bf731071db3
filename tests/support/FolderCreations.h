// Watches a folder for files created in it under their own name (not renamed into it), to check that a
// writer never shows a file under its final name before the file is complete.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class FolderCreations {
public:
    explicit FolderCreations(const std::filesystem::path &folder);
    ~FolderCreations();
    FolderCreations(const FolderCreations &) = delete;
    FolderCreations &operator=(const FolderCreations &) = delete;

    // The names created since the watch began, hidden ones (a leading '.') left out, sorted.
    std::vector<std::string> Visible();

private:
    int m_FD = -1;
    std::vector<std::string> m_Names;
};
