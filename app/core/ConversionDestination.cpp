/*
 * Resolves where a conversion writes from the source, the chosen folder and whether a per-file
 * folder is wanted, creating folders as needed.
 */
#include "core/ConversionDestination.h"

#include "FVUtil.h"

#include <system_error>

std::optional<ConversionDestination> GetDestinationURL(const std::filesystem::path &source,
                                                       const std::filesystem::path &folder,
                                                       bool perFileFolder, std::string_view extension) {
    if (source.empty() || folder.empty())
        return std::nullopt;
    if (perFileFolder) {
        // The per-file folder is both the destination and createdFolder, so a failed run can
        // remove it; when it cannot be made, the chosen folder is used without report.
        if (std::optional<std::filesystem::path> own = GetUniqueFolderURLForFile(folder, source, true))
            return ConversionDestination{*own, *own, {}, {}};
        return ConversionDestination{folder, {}, {}, {}};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder))
        return std::nullopt;
    if (extension.empty())
        return ConversionDestination{folder, {}, {}, {}};
    return ConversionDestination{folder, {}, GetBaseNameStringFromURL(source), std::string(extension)};
}
