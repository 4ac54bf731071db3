// The files a conversion reads from, guarded while it runs: no XSafeOutputFile of the process, on any
// thread, writes over a guarded file, by whatever name (links followed, device and inode compared).
#pragma once

#include <filesystem>
#include <sys/types.h>
#include <utility>
#include <vector>

class XSourceFileGuard {
public:
    // Guards each source that exists; the others are passed over.
    explicit XSourceFileGuard(const std::vector<std::filesystem::path> &sources);
    explicit XSourceFileGuard(const std::filesystem::path &source);
    ~XSourceFileGuard();
    XSourceFileGuard(const XSourceFileGuard &) = delete;
    XSourceFileGuard &operator=(const XSourceFileGuard &) = delete;

    // True when `path` names a file some living guard holds.
    static bool IsGuarded(const std::filesystem::path &path);

private:
    std::vector<std::pair<dev_t, ino_t>> m_Files;
};
