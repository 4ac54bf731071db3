#include "resource/XResources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsDirectory(const fs::path &path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

std::string XResources::ResourceDirectory() {
    if (const char *fromEnvironment = std::getenv("FOLIVO_RESOURCES"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;

    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path folder = executable.parent_path();
        for (const fs::path &candidate :
             {folder / "resources", folder / ".." / "share" / "folivo" / "resources"})
            if (IsDirectory(candidate))
                return candidate.lexically_normal().string();
    }
#ifdef FOLIVO_RESOURCE_DIR_DEFAULT
    return FOLIVO_RESOURCE_DIR_DEFAULT;
#else
    return {};
#endif
}

std::string XResources::PathForResource(std::string_view name, std::string_view extension) {
    if (!IsPlainName(name) || (!extension.empty() && !IsPlainName(extension)))
        return {};
    const std::string directory = ResourceDirectory();
    if (directory.empty())
        return {};

    std::string fileName(name);
    if (!extension.empty()) {
        fileName += '.';
        fileName += extension;
    }
    const fs::path path = fs::path(directory) / fileName;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return {};
    return path.string();
}
