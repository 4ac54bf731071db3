#include "FVUtil.h"

#include "XAssert.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

namespace fs = std::filesystem;

namespace {

// New UUID names tried before giving up; a clash means someone else is creating our names.
constexpr int kNameAttempts = 100;

// Creates an empty file, failing when anything (even a dangling link) has that name; 0 or the errno.
int ClaimFile(const fs::path &path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// One entry of its folder: no separators or NULs, never "", "." or "..".
std::string SafeName(std::string name) {
    for (char &c : name) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    if (name.empty())
        return "_";
    if (name == "." || name == "..")
        return std::string(name.size(), '_');
    return name;
}

std::string NewUUIDString() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

// The process's own directory for temporary files; removed with its contents at normal exit.
class PrivateTemporaryDirectory {
public:
    PrivateTemporaryDirectory() {
        const char *base = std::getenv("TMPDIR");
        if (!(base && base[0] == '/' && Make(base)))
            Make("/tmp");
    }
    ~PrivateTemporaryDirectory() {
        // A forked child that exits must not take the parent's files with it.
        if (!path_.empty() && ::getpid() == owner_) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    PrivateTemporaryDirectory(const PrivateTemporaryDirectory &) = delete;
    PrivateTemporaryDirectory &operator=(const PrivateTemporaryDirectory &) = delete;

    const fs::path &Path() const { return path_; }

private:
    bool Make(const fs::path &base) {
        std::string pattern = (base / "Folivo-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return false;
        path_ = pattern;
        owner_ = ::getpid();
        return true;
    }

    fs::path path_;
    pid_t owner_ = 0;
};

// Empty when no directory could be made.
const fs::path &TemporaryDirectory() {
    static PrivateTemporaryDirectory directory;
    return directory.Path();
}

struct Claim {
    fs::path path;
    int error; // 0 when the file was created
};

Claim ClaimNewName(const fs::path &directory, std::string_view prefix, std::string_view suffix) {
    Claim claim{{}, EEXIST};
    for (int attempt = 0; attempt < kNameAttempts && claim.error == EEXIST; ++attempt) {
        claim.path = directory / (std::string(prefix) + NewUUIDString() + std::string(suffix));
        claim.error = ClaimFile(claim.path);
    }
    return claim;
}

// A path that cannot be created (missing or read-only folder) is handed back for the caller's write
// to report; only running out of names stops the process.
fs::path TemporaryFileOrStop(const fs::path &directory, std::string_view prefix, std::string_view suffix,
                             const char *function) {
    if (directory.empty())
        XAssertFailed("result != nil", function, __FILE__, __LINE__);
    Claim claim = ClaimNewName(directory, prefix, suffix);
    if (claim.error == EEXIST)
        XAssertFailed("result != nil", function, __FILE__, __LINE__);
    return claim.path;
}

fs::path DailyMarkerPath() {
    return TemporaryDirectory() / ".FVStore";
}

// yyyyMMdd of a time in local time, as a number.
long LocalDay(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return (local.tm_year + 1900L) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

} // namespace

std::optional<fs::path> GetUniqueFolderURL(const fs::path &parent, std::string_view name, bool create) {
    std::error_code ec;
    if (create) {
        fs::create_directories(parent, ec);
        if (ec)
            return std::nullopt;
    }
    for (long n = 0;; ++n) {
        fs::path candidate = parent / FittedFileName(name, n > 0 ? " " + std::to_string(n) : std::string());
        if (fs::is_directory(candidate, ec))
            continue;
        if (!create)
            return candidate;
        if (::mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        // A folder made by someone else in the meantime is theirs: take the next name.
        if (errno == EEXIST && fs::is_directory(candidate, ec))
            continue;
        return std::nullopt;
    }
}

std::optional<fs::path> GetUniqueFolderURLForFile(const fs::path &parent, const fs::path &file, bool create) {
    return GetUniqueFolderURL(parent, GetBaseNameStringFromURL(file), create);
}

fs::path NumberedFileURL(const fs::path &folder, std::string_view baseName, std::string_view extension,
                         long n) {
    std::string suffix = n > 0 ? " " + std::to_string(n) : std::string();
    if (!extension.empty()) {
        suffix += '.';
        suffix += extension;
    }
    return folder / FittedFileName(baseName, suffix);
}

std::string FittedFileName(std::string_view base, std::string_view suffix) {
    std::string name(WholeCharactersPrefix(base, NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0));
    name += suffix;
    return SafeName(std::move(name));
}

std::string_view WholeCharactersPrefix(std::string_view text, size_t bytes) {
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

fs::path TakeFreeNumberedName(const fs::path &folder, std::string_view baseName, std::string_view extension,
                              const std::function<bool(const fs::path &)> &take) {
    for (long n = 0;; ++n) {
        fs::path candidate = NumberedFileURL(folder, baseName, extension, n);
        if (take(candidate))
            return candidate;
        if (errno != EEXIST)
            return {};
    }
}

fs::path MoveToNewFileURL(const fs::path &file, const fs::path &folder, std::string_view baseName,
                          std::string_view extension) {
    return TakeFreeNumberedName(folder, baseName, extension, [&](const fs::path &candidate) {
        // Neither the rename nor the hard link (where the file system cannot rename so) replaces what has
        // the name.
        bool moved = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && (errno == EINVAL || errno == ENOSYS)) {
            moved = ::link(file.c_str(), candidate.c_str()) == 0;
            if (moved)
                ::unlink(file.c_str());
        }
        return moved;
    });
}

fs::path GetReplaceableFileURL(const fs::path &folder, std::string_view baseName,
                               std::string_view extension) {
    for (long n = 0;; ++n) {
        fs::path candidate = NumberedFileURL(folder, baseName, extension, n);
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(candidate, ec)))
            return candidate;
    }
}

std::optional<fs::path> GetTemporaryURL() {
    const fs::path &directory = TemporaryDirectory();
    if (directory.empty())
        return std::nullopt;
    Claim claim = ClaimNewName(directory, {}, {});
    if (claim.error != 0)
        return std::nullopt;
    return claim.path;
}

std::optional<fs::path> GetTemporaryURLAppropriateForURL(const fs::path &destination) {
    std::error_code ec;
    fs::path folder = destination.parent_path();
    if (!folder.empty() && fs::is_directory(folder, ec)) {
        Claim claim = ClaimNewName(folder, {}, {});
        if (claim.error == 0)
            return claim.path;
    }
    return GetTemporaryURL();
}

fs::path GetTemporaryURLInDirectory(const fs::path &directory, std::string_view prefix,
                                    std::string_view extension) {
    std::string suffix;
    if (!extension.empty())
        suffix = "." + std::string(extension);
    return TemporaryFileOrStop(directory.empty() ? TemporaryDirectory() : directory, prefix, suffix,
                               __func__);
}

fs::path GetTemporaryURLWithPrefix(std::string_view prefix) {
    return TemporaryFileOrStop(TemporaryDirectory(), std::string(prefix) + "-", {}, __func__);
}

bool IsDailyMarkerStale() {
    if (TemporaryDirectory().empty())
        return true;
    fs::path marker = DailyMarkerPath();
    struct statx info {};
    bool stale = true;
    if (::statx(AT_FDCWD, marker.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) == 0) {
        // The marker is only ever made empty, so where the file system keeps no birth time its
        // modification time is its creation time.
        std::time_t made = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
        stale = LocalDay(made) < LocalDay(std::time(nullptr));
    }
    if (stale) {
        std::error_code ec;
        fs::remove(marker, ec);
    }
    return stale;
}

void TouchDailyMarker() {
    if (TemporaryDirectory().empty())
        return;
    fs::path marker = DailyMarkerPath();
    std::error_code ec;
    fs::remove(marker, ec);
    ClaimFile(marker);
}
