#include "stream/OutputTemporaries.h"

#include "FVUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Bytes of the destination's name kept in the temporary name, which must stay within NAME_MAX.
constexpr size_t kNameBytesKept = 200;
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kPartSuffix = ".part";

bool IsRandomDigits(std::string_view text) {
    return text.size() == kRandomDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string TemporaryPrefix(std::string_view name) {
    return "." + std::string(WholeCharactersPrefix(name, kNameBytesKept)) + ".";
}

// ".NAME." followed by sixteen lowercase hexadecimal digits and ".part", exactly as HiddenTemporaryName
// makes them for the name whose prefix is `prefix`.
bool IsTemporaryNameOf(std::string_view entry, std::string_view prefix) {
    return entry.size() == prefix.size() + kRandomDigits + kPartSuffix.size() && entry.starts_with(prefix) &&
           entry.ends_with(kPartSuffix) && IsRandomDigits(entry.substr(prefix.size(), kRandomDigits));
}

// True when the entry has the form of a temporary of some name: ".", a name, ".", the digits, ".part".
bool HasTemporaryForm(std::string_view entry) {
    if (entry.size() < 2 + kRandomDigits + kPartSuffix.size() || entry[0] != '.' ||
        !entry.ends_with(kPartSuffix))
        return false;
    const size_t digits = entry.size() - kPartSuffix.size() - kRandomDigits;
    return entry[digits - 1] == '.' && IsRandomDigits(entry.substr(digits, kRandomDigits));
}

// Calls `visit` with each entry of the open folder that has the form of a temporary; a folder that cannot
// be read further ends the listing.
template <typename Visit> void ForEachTemporaryForm(int folder, Visit &&visit) {
    const int listed = ::dup(folder);
    DIR *listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (HasTemporaryForm(name))
            visit(name);
    }
    ::closedir(listing);
}

// True when `name` in the folder still leads to the open file.
bool StillNamed(int fd, int folder, const std::string &name) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Removes the temporary `entry` of the folder when no writer holds it; true when it went.
bool RemoveIfStale(int folder, const std::string &entry) {
    const int fd = ::openat(folder, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    // A live writer holds its lock from before the name appears until the name is gone.
    const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                       info.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = stale && StillNamed(fd, folder, entry) && ::unlinkat(folder, entry.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

// What the first output of the process to each folder found there: the entries of a temporary's form not
// yet looked at, by folder (its path, device and inode).
struct SweptFolders {
    std::mutex mutex;
    std::map<std::tuple<std::string, dev_t, ino_t>, std::vector<std::string>> waiting;
};

SweptFolders &Swept() {
    static SweptFolders swept;
    return swept;
}

struct LiveTemporaries {
    std::mutex mutex;
    std::set<int> descriptors;
};

LiveTemporaries &Live() {
    static LiveTemporaries live;
    return live;
}

} // namespace

std::string HiddenTemporaryName(std::string_view name) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> random;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx", random(device));
    return TemporaryPrefix(name) + suffix + std::string(kPartSuffix);
}

bool LockTemporary(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0)
            return true;
        if (errno != EINTR)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
    }
}

int RemoveStaleTemporariesIn(int folder, std::string_view name) {
    const std::string prefix = TemporaryPrefix(name);
    std::vector<std::string> found;
    ForEachTemporaryForm(folder, [&](std::string_view entry) {
        if (IsTemporaryNameOf(entry, prefix))
            found.emplace_back(entry);
    });
    return static_cast<int>(std::count_if(
        found.begin(), found.end(), [&](const std::string &entry) { return RemoveIfStale(folder, entry); }));
}

void RemoveStaleTemporariesOnce(int folder, const std::filesystem::path &path, const std::string &name) {
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return;
    const std::string prefix = TemporaryPrefix(name);
    std::vector<std::string> mine;
    {
        SweptFolders &swept = Swept();
        const std::lock_guard<std::mutex> lock(swept.mutex);
        const auto [found, first] = swept.waiting.try_emplace({path.string(), info.st_dev, info.st_ino});
        std::vector<std::string> &waiting = found->second;
        if (first)
            ForEachTemporaryForm(folder, [&](std::string_view entry) { waiting.emplace_back(entry); });
        // Each is looked at once, by the first output to its name; the nameless ones that earlier releases
        // gave new files, by the first output to the folder.
        const std::string nameless = TemporaryPrefix("");
        const auto taken =
            std::stable_partition(waiting.begin(), waiting.end(), [&](const std::string &entry) {
                return !IsTemporaryNameOf(entry, prefix) && !IsTemporaryNameOf(entry, nameless);
            });
        mine.assign(std::make_move_iterator(taken), std::make_move_iterator(waiting.end()));
        waiting.erase(taken, waiting.end());
    }
    for (const std::string &entry : mine)
        RemoveIfStale(folder, entry);
}

void AddLiveTemporary(int fd) {
    LiveTemporaries &live = Live();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.descriptors.insert(fd);
}

void RemoveLiveTemporary(int fd) {
    LiveTemporaries &live = Live();
    const std::lock_guard<std::mutex> lock(live.mutex);
    live.descriptors.erase(fd);
}

bool IsLiveTemporary(int fd) {
    LiveTemporaries &live = Live();
    const std::lock_guard<std::mutex> lock(live.mutex);
    return live.descriptors.contains(fd);
}
