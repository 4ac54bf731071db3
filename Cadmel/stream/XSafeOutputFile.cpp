#include "stream/XSafeOutputFile.h"

#include "FVUtil.h"
#include "XException.h"
#include "stream/OutputCopy.h"
#include "stream/OutputDestination.h"
#include "stream/OutputTemporaries.h"
#include "stream/ReplacedFileAccess.h"
#include "stream/XSourceFileGuard.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;
// The process's open files by number.
constexpr const char *kDescriptorFolder = "/proc/self/fd";

std::atomic<bool> namedTemporaries{false};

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

// True when `name` in the folder still leads to the open file.
bool StillNamed(int fd, int folder, const std::string &name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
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

// Keeps errno as the cause when the scope is left by a throw.
class CauseOnThrow {
public:
    explicit CauseOnThrow(int &cause) : m_Cause(cause) { m_Cause = 0; }
    ~CauseOnThrow() {
        if (std::uncaught_exceptions() > m_Pending)
            m_Cause = errno;
    }
    CauseOnThrow(const CauseOnThrow &) = delete;
    CauseOnThrow &operator=(const CauseOnThrow &) = delete;

private:
    int &m_Cause;
    int m_Pending = std::uncaught_exceptions();
};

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
    return ::HiddenTemporaryName(name);
}

int XSafeOutputFile::RemoveStaleTemporaries(const fs::path &folder, std::string_view name) {
    const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return 0;
    const int removed = RemoveStaleTemporariesIn(directory, name);
    ::close(directory);
    return removed;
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
    const CauseOnThrow cause(m_Error);
    Discard();
    if (destination.empty() || destination.filename().empty()) {
        errno = ENOENT;
        XThrow(kOutputFileFailed);
    }
    OutputDestination place;
    if (!FindOutputDestination(destination, place))
        XThrow(kOutputFileFailed);
    const fs::path target = place.folderPath / place.name;
    if (IsSameFile(target, source) || XSourceFileGuard::IsGuarded(target)) {
        errno = EEXIST;
        XThrow(kOutputIsSource);
    }
    if (place.exists) {
        const struct stat &info = place.info;
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            XThrow(kOutputFileFailed);
        }
        // What another user planted in a shared sticky folder is not written into.
        if (place.descriptor < 0 && !MayWriteExisting(place.folderInfo, info)) {
            errno = EACCES;
            XThrow(kOutputFileFailed);
        }
        if (place.descriptor >= 0 && S_ISREG(info.st_mode)) {
            // The temporary of an outer output is written as it is, as part of that output.
            if (IsLiveTemporary(place.descriptor)) {
                m_WritePath = DescriptorPath(place.descriptor);
                m_InPlace = true;
                return;
            }
            OpenThroughDescriptor(destination, place.descriptor);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            OpenDevice(destination, place);
            return;
        }
        // A file without write permission is not replaced, also not by its owner, as a file manager has it.
        // The system's answer comes first: on a read-only file system it names that cause (EROFS).
        if (::faccessat(place.folder, place.name.c_str(), W_OK, 0) != 0)
            XThrow(kOutputFileFailed);
        if ((info.st_mode & 0222) == 0) {
            errno = EACCES;
            XThrow(kOutputFileFailed);
        }
    }
    m_Name = place.name;
    if (m_Name.empty() || m_Name == "." || m_Name == "..") {
        errno = ENOENT;
        XThrow(kOutputFileFailed);
    }
    if (m_Name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        XThrow(kOutputFileFailed);
    }
    MakeTemporary(place.folder, place.folderPath);
}

void XSafeOutputFile::OpenDevice(const fs::path &destination, const OutputDestination &place) {
    RequireDescriptorPaths();
    // Opened now, so that a pipe without a reader (ENXIO) or a device this user may not write fails before
    // any work, and a reader already waiting keeps waiting for the whole file. An open file of the process
    // (a pipe given as standard output) is reached through its link.
    const int follow = place.descriptor >= 0 ? 0 : O_NOFOLLOW;
    m_Device =
        ::openat(place.folder, place.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow);
    if (m_Device < 0)
        XThrow(kOutputFileFailed);
    OpenPrivateTemporary(destination);
}

void XSafeOutputFile::OpenThroughDescriptor(const fs::path &destination, int descriptor) {
    RequireDescriptorPaths();
    // Written through the descriptor as it was opened (to append, or at its offset), never opened anew.
    const int flags = ::fcntl(descriptor, F_GETFL);
    const int access = flags & O_ACCMODE;
    if (flags < 0 || (flags & O_PATH) != 0 || (access != O_WRONLY && access != O_RDWR)) {
        errno = EBADF;
        XThrow(kOutputFileFailed);
    }
    m_Device = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_Device < 0)
        XThrow(kOutputFileFailed);
    m_DeviceIsFile = true;
    OpenPrivateTemporary(destination);
}

void XSafeOutputFile::OpenPrivateTemporary(const fs::path &destination) {
    m_File = PrivateTemporaryFile(m_PrivateFolder);
    if (m_File < 0) {
        const int error = errno;
        Discard();
        errno = error;
        XThrow(kOutputFileFailed);
    }
    AddLiveTemporary(m_File);
    m_WritePath = DescriptorPath(m_File);
    m_DevicePath = destination;
    m_InPlace = true;
}

void XSafeOutputFile::OpenNew(const fs::path &folder, std::string_view baseName, std::string_view extension) {
    const CauseOnThrow cause(m_Error);
    Discard();
    OutputDestination place;
    if (!FindOutputFolder(folder, place))
        XThrow(kOutputFileFailed);
    // The temporary's name is that of the first of the series, so that a sweep for it finds it.
    m_Name = NumberedFileURL({}, baseName, extension, 0).string();
    MakeTemporary(place.folder, place.folderPath);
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

void XSafeOutputFile::MakeTemporary(int folder, const fs::path &folderPath) {
    RequireDescriptorPaths();
    m_Folder = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0)
        XThrow(kOutputFileFailed);
    m_FolderPath = folderPath;
    RemoveStaleTemporariesOnce(m_Folder, folderPath.empty() ? fs::path(".") : folderPath, m_Name);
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
            AddLiveTemporary(m_File);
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
        const std::string candidate = ::HiddenTemporaryName(m_Name);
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
        AddLiveTemporary(m_File);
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
        const std::string candidate = ::HiddenTemporaryName(m_Name);
        if (::linkat(AT_FDCWD, DescriptorPath(m_File).c_str(), m_Folder, candidate.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            m_TemporaryName = candidate;
        else if (errno != EEXIST)
            return false;
    }
    return !m_TemporaryName.empty();
}

bool XSafeOutputFile::CommitReplacing() {
    // A file of this user's keeps its group, permissions and ACL, never its set-user and set-group bits;
    // another user's file (root writing in a shared folder) gives way to a new file of this user's.
    const std::optional<bool> kept = KeepAccessOfUsersFile(m_Folder, m_Name.c_str(), m_File);
    if (!kept && !m_TemporaryName.empty())
        ::fchmod(m_File, NewFileMode());
    if (kept == false || !NameTemporary() ||
        ::renameat(m_Folder, m_TemporaryName.c_str(), m_Folder, m_Name.c_str()) != 0)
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
    const bool copied = m_DeviceIsFile ? CopyIntoOpenFile(m_File, m_Device) : CopyOut(m_File, m_Device);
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
    m_Error = 0;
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
    m_Error = committed ? 0 : error;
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
    errno = 0;
    bool complete = std::fflush(file) == 0 && std::ferror(file) == 0;
    int error = errno;
    complete = std::fclose(file) == 0 && complete;
    if (!complete) {
        if (error == 0)
            error = errno;
        Discard();
        m_Error = error;
        errno = error;
        return false;
    }
    return Commit();
}

void XSafeOutputFile::Discard() {
    if (m_File >= 0) {
        if (!m_TemporaryName.empty() && StillNamed(m_File, m_Folder, m_TemporaryName))
            ::unlinkat(m_Folder, m_TemporaryName.c_str(), 0);
        RemoveLiveTemporary(m_File);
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
    m_DeviceIsFile = false;
    m_InPlace = false;
}
