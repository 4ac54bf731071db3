#include "stream/XSafeOutputFile.h"

#include "FVUtil.h"
#include "XException.h"
#include "stream/XSourceFileGuard.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;
// Bytes of the destination's name kept in the temporary name, which must stay within NAME_MAX.
constexpr size_t kNameBytesKept = 200;
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kPartSuffix = ".part";
// Links followed from a destination before it counts as a loop, as the kernel counts.
constexpr int kMaximumLinks = 40;
// Temporaries of ours that Open removes are at least this old: a writer that does not lock may still live.
constexpr std::chrono::hours kStaleAge{1};

std::atomic<bool> namedTemporaries{false};

// ".NAME." followed by sixteen hexadecimal digits and ".part", as HiddenTemporaryName makes them.
bool IsTemporaryName(const std::string &name) {
    if (name.size() < 2 + 1 + kRandomDigits + kPartSuffix.size() || name.front() != '.' ||
        !name.ends_with(kPartSuffix))
        return false;
    const size_t digits = name.size() - kPartSuffix.size() - kRandomDigits;
    return name[digits - 1] == '.' &&
           std::all_of(name.begin() + long(digits), name.end() - long(kPartSuffix.size()),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool DescriptorPathsAvailable() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// The open file itself, whatever its name.
fs::path DescriptorPath(int fd) {
    return fs::path("/proc/self/fd") / std::to_string(fd);
}

// True when the path reaches a file this process has open (/proc/self/fd/N, /dev/fd/N).
bool IsOpenDescriptorPath(const fs::path &path) {
    std::error_code error;
    const fs::path own = fs::canonical("/proc/self/fd", error);
    if (error || path.parent_path().empty())
        return false;
    const fs::path folder = fs::canonical(path.parent_path(), error);
    return !error && folder == own;
}

// The path the destination names once its links are followed, to a file that may not exist yet; empty,
// with errno ELOOP, when the links never end.
fs::path FollowLinks(fs::path path) {
    for (int hop = 0; hop <= kMaximumLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    errno = ELOOP;
    return {};
}

// True when `name` in the folder still leads to the open file.
bool StillNamed(int fd, int folder, const std::string &name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// RemoveStaleTemporaries for files an hour old, the first time this process writes into the folder.
void RemoveStaleTemporariesOnce(int folder, const fs::path &path) {
    static std::mutex lock;
    static std::set<std::tuple<std::string, dev_t, ino_t>> swept;
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!swept.emplace(path.string(), info.st_dev, info.st_ino).second)
            return;
    }
    XSafeOutputFile::RemoveStaleTemporaries(path, kStaleAge);
}

} // namespace

XSafeOutputFile::~XSafeOutputFile() {
    Discard();
}

bool XSafeOutputFile::IsSameFile(const fs::path &a, const fs::path &b) {
    struct stat first {};
    struct stat second {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string XSafeOutputFile::HiddenTemporaryName(std::string_view name) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> random;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", random(device));
    return "." + std::string(WholeCharactersPrefix(name, kNameBytesKept)) + suffix + std::string(kPartSuffix);
}

void XSafeOutputFile::UseNamedTemporaries(bool named) {
    namedTemporaries = named;
}

bool XSafeOutputFile::TryOpen(const fs::path &destination, const fs::path &source) {
    try {
        Open(destination, source);
        return true;
    } catch (const XException &) {
        return false;
    }
}

void XSafeOutputFile::Open(const fs::path &destination, const fs::path &source) {
    Discard();
    if (destination.empty() || destination.filename().empty()) {
        errno = ENOENT;
        XThrow(kOutputFileFailed);
    }
    if (IsSameFile(destination, source) || XSourceFileGuard::IsGuarded(destination)) {
        errno = EEXIST;
        XThrow(kOutputIsSource);
    }
    // A file the process has open (a temporary of an outer output) is written as it is.
    const bool openFile = IsOpenDescriptorPath(destination);
    const fs::path target = openFile ? destination : FollowLinks(destination);
    if (target.empty())
        XThrow(kOutputFileFailed);
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            XThrow(kOutputFileFailed);
        }
        if (!S_ISREG(info.st_mode) || openFile) {
            m_WritePath = destination;
            m_InPlace = true;
            return;
        }
        // A file without write permission is not replaced, also not by its owner, as a file manager has it.
        if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
            errno = EACCES;
            XThrow(kOutputFileFailed);
        }
    }
    m_Name = target.filename().string();
    if (m_Name.empty() || m_Name == "." || m_Name == "..") {
        errno = ENOENT;
        XThrow(kOutputFileFailed);
    }
    if (m_Name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        XThrow(kOutputFileFailed);
    }
    MakeTemporary(target.parent_path(), m_Name);
}

void XSafeOutputFile::OpenNew(const fs::path &folder, std::string_view baseName, std::string_view extension) {
    Discard();
    MakeTemporary(folder, NumberedFileURL({}, baseName, extension, 0).string());
    m_NewName = true;
    m_BaseName = baseName;
    m_Extension = extension;
}

bool XSafeOutputFile::TryOpenNew(const fs::path &folder, std::string_view baseName,
                                 std::string_view extension) {
    try {
        OpenNew(folder, baseName, extension);
        return true;
    } catch (const XException &) {
        return false;
    }
}

void XSafeOutputFile::MakeTemporary(const fs::path &folder, const std::string &name) {
    m_Folder = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0)
        XThrow(kOutputFileFailed);
    m_FolderPath = folder;
    RemoveStaleTemporariesOnce(m_Folder, folder.empty() ? fs::path(".") : folder);
    const bool descriptorPaths = DescriptorPathsAvailable();
    if (descriptorPaths && !namedTemporaries) {
        m_File = ::openat(m_Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_File >= 0) {
            m_WritePath = DescriptorPath(m_File);
            return;
        }
        // Only a file system (or kernel) without unnamed files takes the named road.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            const int error = errno;
            Discard();
            errno = error;
            XThrow(kOutputFileFailed);
        }
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = HiddenTemporaryName(name);
        const int fd =
            ::openat(m_Folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // Locked while written, so no sweep takes it; one that came before the lock has removed it.
        if (::flock(fd, LOCK_EX) == 0 && StillNamed(fd, m_Folder, candidate)) {
            m_File = fd;
            m_TemporaryName = candidate;
            m_WritePath = descriptorPaths ? DescriptorPath(fd) : m_FolderPath / candidate;
            return;
        }
        ::close(fd);
        errno = EEXIST;
    }
    const int error = errno;
    Discard();
    errno = error;
    XThrow(kOutputFileFailed);
}

bool XSafeOutputFile::NameTemporary() {
    // Someone with write access to the folder may have put something else in its place; it is theirs.
    if (!m_TemporaryName.empty() && !StillNamed(m_File, m_Folder, m_TemporaryName))
        m_TemporaryName.clear();
    for (int attempt = 0; m_TemporaryName.empty() && attempt < kNameAttempts; ++attempt) {
        const std::string candidate = HiddenTemporaryName(m_Name);
        if (::linkat(AT_FDCWD, DescriptorPath(m_File).c_str(), m_Folder, candidate.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            m_TemporaryName = candidate;
        else if (errno != EEXIST)
            return false;
    }
    return !m_TemporaryName.empty();
}

bool XSafeOutputFile::CommitReplacing() {
    struct stat replaced {};
    if (::fstatat(m_Folder, m_Name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode))
        ::fchmod(m_File, replaced.st_mode & 07777);
    if (!NameTemporary() || ::renameat(m_Folder, m_TemporaryName.c_str(), m_Folder, m_Name.c_str()) != 0)
        return false;
    m_TemporaryName.clear();
    m_Committed = m_FolderPath / m_Name;
    return true;
}

bool XSafeOutputFile::CommitNewName() {
    // Renamed, never linked, into place: a name that appears was complete when it did.
    if (!NameTemporary())
        return false;
    fs::path named = MoveToNewFileURL(m_FolderPath / m_TemporaryName, m_FolderPath, m_BaseName, m_Extension);
    if (named.empty())
        return false;
    m_TemporaryName.clear();
    m_Committed = std::move(named);
    return true;
}

bool XSafeOutputFile::Commit() {
    if (m_WritePath.empty())
        return false;
    if (m_InPlace) {
        m_Committed = m_WritePath;
        m_WritePath.clear();
        m_InPlace = false;
        return true;
    }
    if (::fsync(m_File) != 0 || !(m_NewName ? CommitNewName() : CommitReplacing())) {
        Discard();
        return false;
    }
    // The new name reaches the disk too.
    ::fsync(m_Folder);
    Discard();
    return true;
}

bool XSafeOutputFile::CloseAndCommit(std::FILE *file) {
    if (!file) {
        Discard();
        return false;
    }
    bool complete = std::fflush(file) == 0 && std::ferror(file) == 0;
    complete = std::fclose(file) == 0 && complete;
    if (!complete) {
        Discard();
        return false;
    }
    return Commit();
}

void XSafeOutputFile::Discard() {
    if (m_File >= 0) {
        if (!m_TemporaryName.empty() && StillNamed(m_File, m_Folder, m_TemporaryName))
            ::unlinkat(m_Folder, m_TemporaryName.c_str(), 0);
        ::close(m_File);
    }
    if (m_Folder >= 0)
        ::close(m_Folder);
    m_Folder = -1;
    m_File = -1;
    m_FolderPath.clear();
    m_TemporaryName.clear();
    m_Name.clear();
    m_BaseName.clear();
    m_Extension.clear();
    m_NewName = false;
    m_WritePath.clear();
    m_InPlace = false;
}

int XSafeOutputFile::RemoveStaleTemporaries(const fs::path &folder, std::chrono::seconds minimumAge) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return 0;
    const time_t newest = ::time(nullptr) - time_t(minimumAge.count());
    int removed = 0;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsTemporaryName(name))
            continue;
        const int fd =
            ::openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                           info.st_nlink == 1 && info.st_mtim.tv_sec <= newest &&
                           // A writer that still lives holds its lock.
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && StillNamed(fd, directory, name) && ::unlinkat(directory, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(directory);
    return removed;
}
