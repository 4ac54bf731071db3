#include "stream/XSafeOutputFile.h"

#include "FVUtil.h"
#include "XException.h"
#include "stream/XSourceFileGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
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
constexpr size_t kCopyBytes = size_t(1) << 16;
// The process's open files by number.
constexpr const char *kDescriptorFolder = "/proc/self/fd";

std::atomic<bool> namedTemporaries{false};

// ".NAME." for the file `name`, followed by sixteen lowercase hexadecimal digits and ".part", exactly as
// HiddenTemporaryName makes them.
bool IsTemporaryNameOf(const std::string &entry, const std::string &prefix) {
    if (entry.size() != prefix.size() + kRandomDigits + kPartSuffix.size() || !entry.starts_with(prefix) ||
        !entry.ends_with(kPartSuffix))
        return false;
    return std::all_of(entry.begin() + long(prefix.size()), entry.end() - long(kPartSuffix.size()),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string TemporaryPrefix(std::string_view name) {
    return "." + std::string(WholeCharactersPrefix(name, kNameBytesKept)) + ".";
}

bool DescriptorPathsAvailable() {
    return ::access(kDescriptorFolder, X_OK) == 0;
}

// The open file itself, whatever its name.
fs::path DescriptorPath(int fd) {
    return fs::path(kDescriptorFolder) / std::to_string(fd);
}

// Without a folder of open files, a temporary could only be reached again by its name, which another user
// of the folder may replace: nothing is written then.
void RequireDescriptorPaths() {
    if (!DescriptorPathsAvailable()) {
        errno = ENOTSUP;
        XThrow(kOutputFileFailed);
    }
}

// True when the path reaches a file this process has open (/proc/self/fd/N, /dev/fd/N).
bool IsOpenDescriptorPath(const fs::path &path) {
    std::error_code error;
    const fs::path own = fs::canonical(kDescriptorFolder, error);
    if (error || path.parent_path().empty())
        return false;
    const fs::path folder = fs::canonical(path.parent_path(), error);
    return !error && folder == own;
}

// The kernel's rule for links in a shared sticky folder (fs.protected_symlinks), kept whatever the
// system's setting: a link there is followed only by its owner, or when the folder's owner made it.
bool MayFollowLink(const fs::path &link, const struct stat &linkInfo) {
    const fs::path parent = link.parent_path();
    struct stat folder {};
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0)
        return false;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

// The path the destination names once its links are followed, to a file that may not exist yet; a file
// this process has open is not followed further. Empty, with errno ELOOP when the links never end, EACCES
// when a link may not be followed.
fs::path FollowLinks(fs::path path) {
    for (int hop = 0; hop <= kMaximumLinks; ++hop) {
        struct stat info {};
        if (IsOpenDescriptorPath(path) || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        if (!MayFollowLink(path, info)) {
            errno = EACCES;
            return {};
        }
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

// Locks a temporary of ours for as long as it is open, so that no sweep takes it. True also where the file
// system keeps no locks: a sweep there cannot take a lock either, and so removes nothing.
bool LockTemporary(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0)
            return true;
        if (errno != EINTR)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    }
}

// The permissions a new file of this process gets, for a temporary made private while it is written.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return 0666 & ~mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

// A private unnamed file for an output copied out at the end: in the temporary folder, which `folder`
// receives, else in memory.
int PrivateTemporaryFile(fs::path &folder) {
    const char *base = std::getenv("TMPDIR");
    folder = base && base[0] == '/' ? base : "/tmp";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    folder.clear();
    return ::memfd_create("output", MFD_CLOEXEC);
}

// Writes every byte of `from` to `to`, which may not block: waits for room until a signal arrives (a
// stop asked), and a reader that went away is a failure, never a SIGPIPE.
bool CopyOut(int from, int to) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    sigset_t pending;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool pipePending = sigismember(&pending, SIGPIPE) == 1;

    std::string buffer(kCopyBytes, '\0');
    off_t offset = 0;
    bool complete = true;
    while (complete) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        offset += got;
        for (size_t done = 0; complete && done < size_t(got);) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got) - done);
            if (put > 0) {
                done += size_t(put);
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd room{to, POLLOUT, 0};
                // Ends with EINTR when a signal arrives, whatever SA_RESTART says.
                complete = ::poll(&room, 1, -1) >= 0;
            } else {
                complete = false;
            }
        }
    }
    const int error = errno;
    if (!pipePending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return complete;
}

// RemoveStaleTemporaries for the file `name`, the first time this process writes it in the folder.
void RemoveStaleTemporariesOnce(int folder, const fs::path &path, const std::string &name) {
    static std::mutex lock;
    static std::set<std::tuple<std::string, dev_t, ino_t, std::string>> swept;
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!swept.emplace(path.string(), info.st_dev, info.st_ino, name).second)
            return;
    }
    XSafeOutputFile::RemoveStaleTemporaries(path, name);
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
    std::snprintf(suffix, sizeof suffix, "%016llx", random(device));
    return TemporaryPrefix(name) + suffix + std::string(kPartSuffix);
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
    const fs::path target = FollowLinks(destination);
    if (target.empty())
        XThrow(kOutputFileFailed);
    if (IsSameFile(target, source) || XSourceFileGuard::IsGuarded(target)) {
        errno = EEXIST;
        XThrow(kOutputIsSource);
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        // Only a file that is not there yet is made; any other failure stops here.
        if (errno != ENOENT)
            XThrow(kOutputFileFailed);
    } else {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            XThrow(kOutputFileFailed);
        }
        if (!S_ISREG(info.st_mode)) {
            OpenDevice(destination, target);
            return;
        }
        // A file the process has open (a temporary of an outer output) is written as it is.
        if (IsOpenDescriptorPath(target)) {
            m_WritePath = target;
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

void XSafeOutputFile::OpenDevice(const fs::path &destination, const fs::path &target) {
    RequireDescriptorPaths();
    // Opened now, so that a pipe without a reader (ENXIO) or a device this user may not write fails before
    // any work, and a reader already waiting keeps waiting for the whole file.
    m_Device = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_Device < 0)
        XThrow(kOutputFileFailed);
    m_File = PrivateTemporaryFile(m_PrivateFolder);
    if (m_File < 0) {
        const int error = errno;
        Discard();
        errno = error;
        XThrow(kOutputFileFailed);
    }
    m_WritePath = DescriptorPath(m_File);
    m_DevicePath = destination;
    m_InPlace = true;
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
    RequireDescriptorPaths();
    m_Folder = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0)
        XThrow(kOutputFileFailed);
    m_FolderPath = folder;
    RemoveStaleTemporariesOnce(m_Folder, folder.empty() ? fs::path(".") : folder, name);
    const auto fail = [this] {
        const int error = errno;
        Discard();
        errno = error;
        XThrow(kOutputFileFailed);
    };
    if (!namedTemporaries) {
        // Unreachable by others until it is named at the commit, with its final permissions.
        m_File = ::openat(m_Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_File >= 0) {
            // Locked before it ever has a name, so that no sweep takes it between its naming and its rename.
            if (!LockTemporary(m_File))
                fail();
            m_WritePath = DescriptorPath(m_File);
            return;
        }
        // Only a file system (or kernel) without unnamed files takes the named road.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail();
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = HiddenTemporaryName(name);
        // Private while written; the commit gives it the destination's permissions.
        const int fd =
            ::openat(m_Folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        if (!LockTemporary(fd)) {
            const int error = errno;
            if (StillNamed(fd, m_Folder, candidate))
                ::unlinkat(m_Folder, candidate.c_str(), 0);
            ::close(fd);
            errno = error;
            break;
        }
        // A sweep that came before the lock has removed it: another name.
        if (!StillNamed(fd, m_Folder, candidate)) {
            ::close(fd);
            errno = EEXIST;
            continue;
        }
        m_File = fd;
        m_TemporaryName = candidate;
        m_WritePath = DescriptorPath(fd);
        return;
    }
    fail();
}

bool XSafeOutputFile::NameTemporary() {
    // Someone with write access to the folder may have put something else in its place; it is theirs.
    if (!m_TemporaryName.empty() && !StillNamed(m_File, m_Folder, m_TemporaryName))
        return false;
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
    else if (!m_TemporaryName.empty())
        ::fchmod(m_File, NewFileMode());
    if (!NameTemporary() || ::renameat(m_Folder, m_TemporaryName.c_str(), m_Folder, m_Name.c_str()) != 0)
        return false;
    m_TemporaryName.clear();
    m_Committed = m_FolderPath / m_Name;
    return true;
}

bool XSafeOutputFile::CommitNewName() {
    if (!m_TemporaryName.empty())
        ::fchmod(m_File, NewFileMode());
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

bool XSafeOutputFile::CommitDevice() {
    m_Committed = m_DevicePath;
    const bool copied = CopyOut(m_File, m_Device);
    const int error = errno;
    const bool closed = ::close(m_Device) == 0;
    m_Device = -1;
    errno = error;
    return copied && closed;
}

bool XSafeOutputFile::Commit() {
    return Commit(Sync::BeforeNaming);
}

bool XSafeOutputFile::Commit(Sync sync) {
    if (m_WritePath.empty())
        return false;
    if (m_InPlace && m_Device < 0) {
        m_Committed = m_WritePath;
        m_WritePath.clear();
        m_InPlace = false;
        return true;
    }
    bool committed = false;
    if (m_Device >= 0)
        committed = CommitDevice();
    else if (sync == Sync::Later)
        committed = m_NewName ? CommitNewName() : CommitReplacing();
    else if (::fsync(m_File) == 0 && (m_NewName ? CommitNewName() : CommitReplacing())) {
        committed = true;
        // The new name reaches the disk too.
        ::fsync(m_Folder);
    }
    const int error = errno;
    const fs::path written = committed ? m_Committed : fs::path();
    Discard();
    m_Committed = written;
    errno = error;
    return committed;
}

bool XSafeOutputFile::SyncToDisk(const std::filesystem::path &file) {
    bool synced = false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        synced = ::fsync(fd) == 0;
        ::close(fd);
    }
    const fs::path parent = file.parent_path();
    const int folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    synced = ::fsync(folder) == 0 && synced;
    ::close(folder);
    return synced;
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
    if (m_Device >= 0)
        ::close(m_Device);
    m_Folder = -1;
    m_File = -1;
    m_Device = -1;
    m_FolderPath.clear();
    m_TemporaryName.clear();
    m_Name.clear();
    m_BaseName.clear();
    m_Extension.clear();
    m_NewName = false;
    m_WritePath.clear();
    m_DevicePath.clear();
    m_PrivateFolder.clear();
    m_InPlace = false;
}

int XSafeOutputFile::RemoveStaleTemporaries(const fs::path &folder, std::string_view name) {
    const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return 0;
    const int listed = ::dup(directory);
    DIR *listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        ::close(directory);
        return 0;
    }
    const std::string prefix = TemporaryPrefix(name);
    int removed = 0;
    // A folder that cannot be read further ends the sweep.
    while (const dirent *entry = ::readdir(listing)) {
        const std::string entryName = entry->d_name;
        if (!IsTemporaryNameOf(entryName, prefix))
            continue;
        const int fd =
            ::openat(directory, entryName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        // A live writer holds its lock from before the name appears until the name is gone.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                           info.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && StillNamed(fd, directory, entryName) && ::unlinkat(directory, entryName.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    ::close(directory);
    return removed;
}
