#include "stream/XSourceFileGuard.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Every guarded file, once per guard that holds it.
struct GuardedFiles {
    std::mutex mutex;
    std::vector<FileIdentity> files;
};

GuardedFiles &Guarded() {
    static GuardedFiles guarded;
    return guarded;
}

bool IdentityOf(const std::filesystem::path &path, FileIdentity &identity) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

} // namespace

XSourceFileGuard::XSourceFileGuard(const std::vector<std::filesystem::path> &sources) {
    for (const std::filesystem::path &source : sources) {
        FileIdentity identity;
        if (IdentityOf(source, identity))
            m_Files.push_back(identity);
    }
    GuardedFiles &guarded = Guarded();
    const std::lock_guard lock(guarded.mutex);
    guarded.files.insert(guarded.files.end(), m_Files.begin(), m_Files.end());
}

XSourceFileGuard::XSourceFileGuard(const std::filesystem::path &source)
    : XSourceFileGuard(std::vector<std::filesystem::path>{source}) {}

XSourceFileGuard::~XSourceFileGuard() {
    GuardedFiles &guarded = Guarded();
    const std::lock_guard lock(guarded.mutex);
    for (const FileIdentity &identity : m_Files) {
        const auto found = std::find(guarded.files.begin(), guarded.files.end(), identity);
        if (found != guarded.files.end())
            guarded.files.erase(found);
    }
}

bool XSourceFileGuard::IsGuarded(const std::filesystem::path &path) {
    FileIdentity identity;
    if (!IdentityOf(path, identity))
        return false;
    GuardedFiles &guarded = Guarded();
    const std::lock_guard lock(guarded.mutex);
    return std::find(guarded.files.begin(), guarded.files.end(), identity) != guarded.files.end();
}
