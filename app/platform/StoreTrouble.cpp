#include "platform/StoreTrouble.h"

#include "FVUtil.h"

#include <string>
#include <system_error>

std::filesystem::path MoveStoreAside(const std::filesystem::path &path,
                                     std::initializer_list<const char *> companionSuffixes) {
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    const std::filesystem::path aside =
        MoveToNewFileURL(path, path.parent_path(), path.stem().string() + " damaged", extension);
    if (aside.empty())
        return {};
    std::error_code error;
    for (const char *suffix : companionSuffixes) {
        const std::filesystem::path companion(path.string() + suffix);
        if (std::filesystem::exists(companion, error))
            std::filesystem::rename(companion, aside.string() + suffix, error);
    }
    return aside;
}
