// A hidden folder made inside an output folder, into which a harness has the kit write a folder of files:
// the files take their places in the output folder only when the harness moves them there, so a cancelled
// run commits nothing and replaces nothing. The folder goes with everything left in it.
#pragma once

#include "FVUtil.h"
#include "FileDescriptor.h"
#include "stream/ReplacedFileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class StagingFolder {
public:
    StagingFolder() = default;
    ~StagingFolder() { Remove(); }
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    // Makes ".PREFIX-XXXXXX" in `folder`, private to the user; false, with errno, when it cannot be made.
    bool Make(const std::filesystem::path &folder, const std::string &prefix) {
        std::string pattern = (folder / ("." + prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return false;
        m_Folder = folder;
        m_Path = pattern;
        return true;
    }

    const std::filesystem::path &Path() const { return m_Path; }

    // Moves each file into the output folder under its own name, replacing a file of that name as the kit
    // does (GetReplaceableFileURL; a file of this user's gives its access to the new one, as
    // XSafeOutputFile's do), or under the first free name of its numbered series, replacing nothing
    // (MoveToNewFileURL); then syncs the output folder. How many files were moved.
    int64_t MoveInto(bool replacing) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::directory_iterator it(m_Path, error), end; !error && it != end;
             it.increment(error))
            files.push_back(it->path());
        int64_t moved = 0;
        for (const std::filesystem::path &file : files) {
            std::string extension = file.extension().string();
            if (!extension.empty())
                extension.erase(0, 1);
            const std::string base = file.stem().string();
            if (replacing ? Replace(file, GetReplaceableFileURL(m_Folder, base, extension))
                          : !MoveToNewFileURL(file, m_Folder, base, extension).empty())
                ++moved;
        }
        const Descriptor folder(::open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Valid())
            ::fsync(folder.Get());
        return moved;
    }

    // Removes the folder with what is left in it.
    void Remove() {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
        m_Path.clear();
    }

private:
    // Renames `file` over `destination`, which keeps its access where it is a file of this user's.
    static bool Replace(const std::filesystem::path &file, const std::filesystem::path &destination) {
        const Descriptor written(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        return KeepAccessOfUsersFile(AT_FDCWD, destination.c_str(), written.Get()) != false &&
               ::rename(file.c_str(), destination.c_str()) == 0;
    }

    std::filesystem::path m_Folder;
    std::filesystem::path m_Path;
};
