/*
 * Builds a file's record from stat, with both times as whole nanoseconds; a missing path, a failed
 * stat or anything other than a regular file gives the unset record.
 */
#include "core/SourceFileRecord.h"

#include <sys/stat.h>

namespace {

int64_t Nanoseconds(const timespec &time) {
    return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

SourceFileRecord RecordOfSource(const std::filesystem::path &file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return {int64_t(status.st_size), Nanoseconds(status.st_mtim), uint64_t(status.st_ino),
            Nanoseconds(status.st_ctim)};
}
