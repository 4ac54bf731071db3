// Writing a whole file of bytes so that a failure leaves what was at the destination untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes `bytes` into a temporary file beside `path` that replaces it once complete ("-" writes standard
// output). False, with `path` as it was, when the file cannot be created or written.
bool WriteDataFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
// Copies the file at `source` to `path` the same way. False, with `path` as it was, when the copy fails.
bool CopyDataFile(const std::filesystem::path &source, const std::filesystem::path &path);
