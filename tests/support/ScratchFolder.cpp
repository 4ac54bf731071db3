#include "ScratchFolder.h"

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
