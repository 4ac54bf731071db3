#include "stream/XSafeOutputFile.h"

#include "FVUtil.h"
#include "XException.h"
#include "stream/XSourceFileGuard.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;
// Bytes of the destination's name kept in the temporary name, which must stay within NAME_MAX.
constexpr size_t kNameBytesKept = 200;

// A new empty file ".NAME.RANDOM.part" beside `target`, created exclusively; empty, with errno telling
// why, when none can be made.
fs::path CreateTemporaryBeside(const fs::path &target) {
    const std::string name = target.filename().string().substr(0, kNameBytesKept);
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.part", random(device));
        fs::path candidate = target.parent_path() / ("." + name + suffix);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// The file's bytes reach the disk; false when the sync reports an error.
bool SyncFile(const fs::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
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
    struct stat info {};
    if (::stat(destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            XThrow(kOutputFileFailed);
        }
        if (!S_ISREG(info.st_mode)) {
            m_Destination = destination;
            m_WritePath = destination;
            m_InPlace = true;
            return;
        }
    }
    std::error_code error;
    fs::path target = fs::weakly_canonical(destination, error);
    if (error || target.filename().empty())
        target = destination;
    fs::path temporary = CreateTemporaryBeside(target);
    if (temporary.empty())
        XThrow(kOutputFileFailed);
    m_Destination = std::move(target);
    m_WritePath = std::move(temporary);
}

void XSafeOutputFile::OpenNew(const fs::path &folder, std::string_view baseName, std::string_view extension) {
    Discard();
    const fs::path first = NumberedFileURL(folder, baseName, extension, 0);
    fs::path temporary = CreateTemporaryBeside(first);
    if (temporary.empty())
        XThrow(kOutputFileFailed);
    m_Destination = folder;
    m_WritePath = std::move(temporary);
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

bool XSafeOutputFile::CommitNewName() {
    fs::path named = MoveToNewFileURL(m_WritePath, m_Destination, m_BaseName, m_Extension);
    if (named.empty())
        return false;
    m_WritePath.clear();
    m_Committed = std::move(named);
    return true;
}

bool XSafeOutputFile::Commit() {
    if (m_WritePath.empty())
        return false;
    if (!m_InPlace && !SyncFile(m_WritePath)) {
        Discard();
        return false;
    }
    if (m_NewName) {
        if (!CommitNewName()) {
            Discard();
            return false;
        }
    } else if (!m_InPlace) {
        struct stat replaced {};
        if (::stat(m_Destination.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
            ::chmod(m_WritePath.c_str(), replaced.st_mode & 07777);
        if (::rename(m_WritePath.c_str(), m_Destination.c_str()) != 0) {
            Discard();
            return false;
        }
    }
    if (!m_NewName)
        m_Committed = m_Destination;
    m_WritePath.clear();
    m_Destination.clear();
    m_InPlace = false;
    m_NewName = false;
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
    if (!m_InPlace && !m_WritePath.empty())
        ::unlink(m_WritePath.c_str());
    m_WritePath.clear();
    m_Destination.clear();
    m_InPlace = false;
    m_NewName = false;
}
