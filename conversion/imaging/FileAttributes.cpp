/*
 * Sets a written file's permission bits and modification date, stopping at the first one that
 * fails.
 */
#include "imaging/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

bool ApplyFileAttributes(const std::filesystem::path &path, const KitFileAttributes *attributes) {
    if (!attributes)
        return true;
    // The mask keeps only the permission, setuid, setgid and sticky bits.
    if (attributes->posixPermissions &&
        ::chmod(path.c_str(), static_cast<mode_t>(*attributes->posixPermissions) & 07777) != 0)
        return false;
    if (attributes->modificationDate) {
        const auto since = attributes->modificationDate->time_since_epoch();
        // Flooring keeps the nanoseconds non-negative for dates before the epoch: -1.5 s becomes
        // -2 s plus 500000000 ns.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
        // Access time now, modification time as given.
        const timespec times[2] = {
            {0, UTIME_NOW}, {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())}};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            return false;
    }
    return true;
}
