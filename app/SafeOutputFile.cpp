/*
 * Asks for a temporary path beside the destination, lets the caller write there, and replaces the
 * destination only when both the write and the rename succeed.
 */
#include "SafeOutputFile.h"

#include "FVUtil.h"

#include <optional>
#include <system_error>

bool WriteThroughTemporaryFile(const std::filesystem::path &destination,
                               const std::function<bool(const std::filesystem::path &temporary)> &write) {
    const std::optional<std::filesystem::path> temporary = GetTemporaryURLAppropriateForURL(destination);
    if (!temporary)
        return false;
    if (write(*temporary) && ReplaceFileAtURL(*temporary, destination))
        return true;
    // The error_code overload keeps cleanup from throwing; the result stays false whatever the
    // removal does.
    std::error_code error;
    std::filesystem::remove(*temporary, error);
    return false;
}
