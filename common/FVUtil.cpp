#include "FVUtil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// $XDG_DATA_HOME, else the home folder's ".local/share"; empty when there is no home folder.
fs::path UserDataFolder() {
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return dataHome;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".local/share";
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir) / ".local/share";
    return {};
}

// Makes the folder and any missing parents with mode 0700; folders already there keep theirs.
void MakePrivateFolders(const fs::path &folder) {
    fs::path partial;
    for (const fs::path &component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

std::string SizeText(float value, float step) {
    struct Unit {
        int precision;
        const char *name;
    };
    static constexpr Unit kUnits[] = {{0, " B"}, {1, " KB"}, {2, " MB"}, {3, " GB"}, {4, " TB"}};
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && !(value < step)) {
        value /= step;
        ++unit;
    }
    char text[64];
    auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kUnits[unit].precision);
    return std::string(text, result.ptr) + kUnits[unit].name;
}

fs::path NormalPath(const fs::path &path) {
    std::error_code ec;
    fs::path normal = fs::absolute(path, ec).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace

int CompareSystemVersion(int major, int minor, int fixLevel) {
    struct utsname system {};
    std::array<int64_t, 3> running{};
    if (::uname(&system) == 0) {
        const char *at = system.release;
        const char *end = at + std::strlen(at);
        for (size_t part = 0; part < running.size(); ++part) {
            const auto [next, ec] = std::from_chars(at, end, running[part]);
            if (ec != std::errc() || next == end || *next != '.')
                break;
            at = next + 1;
        }
    }
    const std::array<int64_t, 3> requested{major, minor, fixLevel};
    for (size_t part = 0; part < running.size(); ++part)
        if (running[part] != requested[part])
            return static_cast<int>(std::clamp<int64_t>(running[part] - requested[part], INT_MIN, INT_MAX));
    return 0;
}

fs::path GetApplicationSupportFolder(std::string_view name) {
    fs::path base = UserDataFolder();
    if (base.empty()) {
        std::fputs("Alert - Can't find application support folder\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    fs::path folder = base / (name.empty() ? std::string("FVApplication") : std::string(name));
    std::error_code ec;
    if (!fs::exists(folder, ec))
        MakePrivateFolders(folder);
    return folder;
}

std::string GetFileSizeString(double number) {
    return SizeText(static_cast<float>(number), 1024.0f);
}

std::string GetDecimalFileSizeString(double number) {
    return SizeText(static_cast<float>(number), 1000.0f);
}

bool isEqualToURL(const fs::path &url, const fs::path &other) {
    if (url.empty() || other.empty())
        return false;
    return NormalPath(url) == NormalPath(other);
}

std::string GetBaseNameStringFromURL(const fs::path &url, bool *success) {
    std::string text = url.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::string base = fs::path(text).filename().stem().string();
    if (success)
        *success = !base.empty();
    return base;
}

std::string GetPathStringFromURL(const fs::path &url, bool *success) {
    if (success)
        *success = !url.empty();
    return url.string();
}

std::unique_ptr<char[]> CopyPathCStringFromURL(const fs::path &url) {
    const std::string &text = url.native();
    if (text.empty())
        return nullptr;
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}
