// Where a conversion writes: a new, never overwritten file named after the XPS file in the chosen folder,
// the chosen folder itself, or a new per-file folder inside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct ConversionDestination {
    std::filesystem::path url;
    // The per-file folder made for this run; empty when the destination is the chosen folder.
    std::filesystem::path createdFolder;
    // A new file in the folder `url`, named when it is complete: "N.ext", else "N 1.ext" ...; the
    // extension is empty for other destinations.
    std::string newFileBaseName;
    std::string newFileExtension;
};

// With `perFileFolder`: the folder's unique sub-folder named after the source ("N", "N 1", ...), created;
// the folder itself when that fails. Otherwise the folder is created when missing; with an extension the
// destination is a new file named after the source in it, without one the folder itself. nullopt without a
// source or folder, or when the folder cannot be made.
std::optional<ConversionDestination> GetDestinationURL(const std::filesystem::path &source,
                                                       const std::filesystem::path &folder,
                                                       bool perFileFolder, std::string_view extension);
