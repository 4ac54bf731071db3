#include "stream/StagingFolder.h"

#include "FVUtil.h"
#include "FileDescriptor.h"
#include "stream/OutputTemporaries.h"
#include "stream/ReplacedFileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The random part mkdtemp gives a name: six letters or digits.
constexpr size_t kRandomCharacters = 6;
constexpr int kMakeAttempts = 8;

bool IsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string NamePrefix(std::string_view prefix) {
    return "." + std::string(prefix) + "-";
}

// ".PREFIX-" followed by six letters or digits, as Make names its folders.
bool IsStagingName(std::string_view entry, std::string_view namePrefix) {
    return entry.size() == namePrefix.size() + kRandomCharacters && entry.starts_with(namePrefix) &&
           std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(namePrefix.size()), entry.end(),
                       IsAlphanumeric);
}

// True when `name` in the folder open as `folder` still leads to the open folder `fd`, which has a name.
bool StillNamed(int fd, int folder, const char *name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 &&
           ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Removes the staging folder `entry` of the folder open as `folder` (at `path`) when it is this user's,
// private and not locked; true when it went.
bool RemoveIfStale(int folder, const fs::path &path, const std::string &entry) {
    const Descriptor held(
        ::openat(folder, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!held.Valid())
        return false;
    struct stat info {};
    // A live run holds its lock from before it writes into the folder until the folder is gone.
    const bool stale = ::fstat(held.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
                       info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
                       ::flock(held.Get(), LOCK_EX | LOCK_NB) == 0 &&
                       StillNamed(held.Get(), folder, entry.c_str());
    if (!stale)
        return false;
    // The folder is private to this user: nothing in it is anyone else's.
    std::error_code error;
    fs::remove_all(path / entry, error);
    return !error;
}

} // namespace

bool StagingFolder::Make(const fs::path &folder, const std::string &prefix) {
    Remove();
    RemoveStale(folder, prefix);
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        std::string pattern = (folder / (NamePrefix(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return false;
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A sweep that took the new folder before it was locked removed it: make another.
        if (fd >= 0 && LockTemporary(fd) && StillNamed(fd, AT_FDCWD, pattern.c_str())) {
            m_Folder = folder;
            m_Path = pattern;
            m_Lock = fd;
            return true;
        }
        if (fd >= 0)
            ::close(fd);
    }
    errno = EEXIST;
    return false;
}

std::vector<fs::path> StagingFolder::MoveInto(bool replacing) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(m_Path, error), end; !error && it != end; it.increment(error))
        files.push_back(it->path());
    int leftError = error ? error.value() : 0;
    std::sort(files.begin(), files.end());
    std::vector<fs::path> moved;
    for (const fs::path &file : files) {
        std::string extension = file.extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        const std::string base = file.stem().string();
        if (replacing) {
            const fs::path destination = GetReplaceableFileURL(m_Folder, base, extension);
            const Descriptor written(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (KeepAccessOfUsersFile(AT_FDCWD, destination.c_str(), written.Get()) != false &&
                ::rename(file.c_str(), destination.c_str()) == 0)
                moved.push_back(destination);
            else
                leftError = errno;
        } else if (fs::path destination = MoveToNewFileURL(file, m_Folder, base, extension);
                   !destination.empty()) {
            moved.push_back(std::move(destination));
        } else {
            leftError = errno;
        }
    }
    m_LeftBehind = leftError != 0 || moved.size() < files.size();
    const Descriptor folder(::open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        ::fsync(folder.Get());
    if (m_LeftBehind)
        errno = leftError != 0 ? leftError : EIO;
    return moved;
}

void StagingFolder::Remove() {
    std::error_code ignored;
    if (!m_Path.empty())
        fs::remove_all(m_Path, ignored);
    m_Path.clear();
    // The lock goes only once the folder has.
    if (m_Lock >= 0)
        ::close(m_Lock);
    m_Lock = -1;
}

int StagingFolder::RemoveStale(const fs::path &folder, std::string_view prefix) {
    const std::string namePrefix = NamePrefix(prefix);
    const Descriptor open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!open.Valid())
        return 0;
    std::vector<std::string> found;
    const int listed = ::dup(open.Get());
    DIR *listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    while (const dirent *entry = ::readdir(listing))
        if (IsStagingName(entry->d_name, namePrefix))
            found.emplace_back(entry->d_name);
    ::closedir(listing);
    return static_cast<int>(std::count_if(found.begin(), found.end(), [&](const std::string &entry) {
        return RemoveIfStale(open.Get(), folder, entry);
    }));
}
