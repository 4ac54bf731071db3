// Writing a new file whose name is taken only once the file is complete, for writers that write to a path.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

// Calls `write` with the path of a new hidden file in `folder` (XSafeOutputFile::OpenNew) and, when it
// returns true, names the written file "base.ext", else "base N.ext" with the first N from 1 that is free;
// nothing of those names exists before and nothing is replaced. The path named; empty, leaving nothing
// behind, when the file cannot be made, `write` fails or the file cannot be named.
std::filesystem::path WriteNewFile(const std::filesystem::path &folder, std::string_view baseName,
                                   std::string_view extension,
                                   const std::function<bool(const std::filesystem::path &)> &write);
