#include "ScratchFolder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_Path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, error);
    std::filesystem::remove_all(m_Path, error);
}

std::vector<std::string> FileNames(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
