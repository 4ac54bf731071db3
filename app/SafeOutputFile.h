// Writes a file through a temporary file in the destination's folder, renamed onto the destination only
// when the writer succeeded, so a failed or cancelled write leaves no partial file behind.
#pragma once

#include <filesystem>
#include <functional>

// `write` is given the temporary path and returns whether the output is complete. On false the temporary
// file is removed and the destination left as it was. False also when no temporary file can be made or
// the rename fails.
bool WriteThroughTemporaryFile(const std::filesystem::path &destination,
                               const std::function<bool(const std::filesystem::path &temporary)> &write);
