#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPrivateFolder(const std::filesystem::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace

std::optional<std::filesystem::path> PrivateFolderAt(const std::filesystem::path &path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!IsPrivateFolder(path))
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> PrivateRuntimeFolder(const std::filesystem::path &temporaryBase) {
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path folder(runtime);
        if (folder.is_absolute() && IsPrivateFolder(folder))
            return folder;
    }
    return PrivateFolderAt(temporaryBase / ("folivo-" + std::to_string(::geteuid())));
}
