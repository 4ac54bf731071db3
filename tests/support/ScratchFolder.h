// A new empty folder for one test, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ScratchFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    ScratchFolder();
    // Gives the owner full access to the folder again (a test may lock it), then removes it.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &Path() const { return m_Path; }
    std::filesystem::path operator/(std::string_view name) const { return m_Path / name; }
    // The path of `name` in the folder, as text.
    std::string File(std::string_view name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

// The names of the entries of a folder, sorted; empty when it cannot be read.
std::vector<std::string> FileNames(const std::filesystem::path &folder);
