#include "StoreFile.h"

#include "DescriptorTransfer.h"
#include "FileDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kPartialMark = ".partial-";
constexpr size_t kUniqueLength = 6;

// "<name>.partial-" followed by the six characters mkstemp chose.
bool IsStoreTemporary(const std::string &name) {
    const size_t mark = name.rfind(kPartialMark);
    return mark != std::string::npos && mark > 0 && name.size() == mark + kPartialMark.size() + kUniqueLength;
}

// True when the name still leads to the open file (a sweep may have removed it before it was locked).
bool StillNamed(int fd, const std::string &name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

bool WriteStoreFile(const std::filesystem::path &path, std::string_view bytes) {
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        name = path.string() + std::string(kPartialMark) + std::string(kUniqueLength, 'X');
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX) != 0) {
            ::unlink(name.c_str());
            ::close(fd);
            return false;
        }
        // A sweep that came between making and locking has removed it: make another.
        if (!StillNamed(fd, name)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return false;
    Descriptor file(fd);
    // An existing store keeps its permissions; a new one is private to the user, as mkstemp made it.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    const bool written = WriteToDescriptor(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0 &&
                         ::rename(name.c_str(), path.c_str()) == 0;
    if (!written)
        ::unlink(name.c_str());
    return file.Close() == 0 && written;
}

int RemoveStaleStoreTemporaries(const std::filesystem::path &folder) {
    int removed = 0;
    std::error_code error;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsStoreTemporary(name) || !entry.is_regular_file(error) || entry.is_symlink(error))
            continue;
        Descriptor file(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A writer that still lives holds its lock.
        if (file.Get() < 0 || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (StillNamed(file.Get(), entry.path().string()) && ::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}
