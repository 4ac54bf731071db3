#include "platform/StoreFile.h"

#include "DescriptorTransfer.h"
#include "FileDescriptor.h"
#include "stream/XSafeOutputFile.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

constexpr int kAttempts = 3;
constexpr std::string_view kPartSuffix = ".part";
constexpr size_t kRandomDigits = 16;

// ".NAME." followed by sixteen hexadecimal digits and ".part", as the safe output file names them.
bool IsStoreTemporary(const std::string &name) {
    if (name.size() < 2 + 1 + kRandomDigits + kPartSuffix.size() || name.front() != '.' ||
        !name.ends_with(kPartSuffix))
        return false;
    const size_t digits = name.size() - kPartSuffix.size() - kRandomDigits;
    return name[digits - 1] == '.' &&
           std::all_of(name.begin() + long(digits), name.end() - long(kPartSuffix.size()),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// True when the name still leads to the open file (a sweep may have removed it before it was locked).
bool StillNamed(int fd, const std::filesystem::path &name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace

bool WriteStoreFile(const std::filesystem::path &path, std::string_view bytes) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        XSafeOutputFile output;
        // A store is a regular file; anything else is not written in place.
        if (!output.TryOpen(path) || output.InPlace())
            return false;
        Descriptor file(::open(output.WritePath().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!file.Valid() || ::flock(file.Get(), LOCK_EX) != 0)
            return false;
        // A sweep that came between making and locking has removed it: make another.
        if (!StillNamed(file.Get(), output.WritePath()))
            continue;
        if (!WriteToDescriptor(file.Get(), bytes.data(), bytes.size()) || ::fsync(file.Get()) != 0)
            return false;
        return output.Commit() && file.Close() == 0;
    }
    return false;
}

int RemoveStaleStoreTemporaries(const std::filesystem::path &folder) {
    int removed = 0;
    std::error_code error;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder, error)) {
        if (!IsStoreTemporary(entry.path().filename().string()) || entry.is_symlink(error) ||
            !entry.is_regular_file(error))
            continue;
        Descriptor file(::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A writer that still lives holds its lock.
        if (!file.Valid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (StillNamed(file.Get(), entry.path()) && ::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

void RemoveStaleStoreTemporariesOnce(const std::filesystem::path &folder) {
    static std::mutex lock;
    static std::set<std::filesystem::path> swept;
    const std::lock_guard<std::mutex> guard(lock);
    if (swept.insert(folder).second)
        RemoveStaleStoreTemporaries(folder);
}
