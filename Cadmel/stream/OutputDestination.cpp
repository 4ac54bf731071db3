#include "stream/OutputDestination.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Links followed on one walk before it counts as a loop, as the kernel counts.
constexpr int kMaximumLinks = 40;

// The number a name in a folder of open files stands for; -1 for another name.
int DescriptorNumber(std::string_view name) {
    int number = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    return error == std::errc() && end == name.data() + name.size() && number >= 0 ? number : -1;
}

// True when the open folder is this process's folder of open files, or the calling thread's.
bool IsOwnDescriptorFolder(const struct stat &folder) {
    for (const char *own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat info {};
        if (::stat(own, &info) == 0 && info.st_dev == folder.st_dev && info.st_ino == folder.st_ino)
            return true;
    }
    return false;
}

// The kernel's rule for links in a shared sticky folder (fs.protected_symlinks), kept whatever the
// system's setting: a link there is followed only by its owner, or when the folder's owner made it.
bool MayFollowLink(const struct stat &folder, const struct stat &link) {
    return !IsSharedStickyFolder(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The target of the link `name` in the folder; empty, with errno, when it cannot be read.
std::string ReadLink(int folder, const std::string &name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0)
        return {};
    if (size_t(length) >= target.size()) {
        errno = ENAMETOOLONG;
        return {};
    }
    target.resize(size_t(length));
    if (target.empty())
        errno = ENOENT;
    return target;
}

// Puts the folder open as `next` in the place of the one open as `folder`.
void MoveTo(int &folder, int next) {
    if (folder >= 0)
        ::close(folder);
    folder = next;
}

int OpenRoot(bool absolute) {
    return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The walk of both entries; with `lastIsFolder` the last part is walked into as every other folder.
bool Walk(const fs::path &path, bool lastIsFolder, OutputDestination &destination) {
    std::deque<std::string> parts;
    for (const fs::path &part : path.relative_path())
        parts.push_back(part.string());
    int &folder = destination.folder;
    MoveTo(folder, OpenRoot(path.is_absolute()));
    if (folder < 0)
        return false;
    destination.folderPath = path.is_absolute() ? path.root_path() : fs::path();
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty() && !lastIsFolder;
        if (part.empty() || (part == "." && !last))
            continue;
        struct stat info {};
        if (::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last)
                return false;
            destination.name = part;
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            struct stat folderInfo {};
            if (::fstat(folder, &folderInfo) != 0)
                return false;
            // An open file of this process is written through, as it is open.
            if (last && DescriptorNumber(part) >= 0 && IsOwnDescriptorFolder(folderInfo)) {
                destination.descriptor = DescriptorNumber(part);
                destination.name = part;
                destination.exists = ::fstatat(folder, part.c_str(), &destination.info, 0) == 0;
                if (!destination.exists)
                    return false;
                break;
            }
            if (!MayFollowLink(folderInfo, info)) {
                errno = EACCES;
                return false;
            }
            if (++links > kMaximumLinks) {
                errno = ELOOP;
                return false;
            }
            const fs::path target = ReadLink(folder, part);
            if (target.empty())
                return false;
            std::vector<std::string> targetParts;
            for (const fs::path &targetPart : target.relative_path())
                targetParts.push_back(targetPart.string());
            parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
            if (target.is_absolute()) {
                MoveTo(folder, OpenRoot(true));
                if (folder < 0)
                    return false;
                destination.folderPath = target.root_path();
            }
            continue;
        }
        if (last) {
            destination.name = part;
            destination.exists = true;
            destination.info = info;
            break;
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        MoveTo(folder, ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder < 0)
            return false;
        destination.folderPath /= part;
    }
    return ::fstat(folder, &destination.folderInfo) == 0;
}

} // namespace

OutputDestination::~OutputDestination() {
    if (folder >= 0)
        ::close(folder);
}

bool FindOutputDestination(const fs::path &path, OutputDestination &destination) {
    return Walk(path, false, destination);
}

bool FindOutputFolder(const fs::path &path, OutputDestination &destination) {
    return Walk(path, true, destination);
}

bool IsSharedStickyFolder(const struct stat &folder) {
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

bool MayWriteExisting(const struct stat &folder, const struct stat &file) {
    if (!IsSharedStickyFolder(folder) || !(S_ISFIFO(file.st_mode) || S_ISREG(file.st_mode)))
        return true;
    return file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}
