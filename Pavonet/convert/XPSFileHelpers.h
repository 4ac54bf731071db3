// Helpers of the conversion entry for whole files: a new temporary file named after a prefix, and a
// file read into memory in one piece.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

// Largest file ReadWholeFile reads.
inline constexpr int64_t kMaxWholeFileBytes = int64_t{1} << 30;

// ReadWholeFile results.
enum XPSReadWholeFileResult : int32_t {
    kReadWholeFileOK = 0,
    kReadWholeFileCannotOpen = 1,
    kReadWholeFileCannotRead = 2,
};

// A new empty file "prefix-UUID" in the process's private temporary directory (see FVUtil); the name is
// taken by creating the file, so no other process can take it first.
std::filesystem::path PathForTemporaryFileWithPrefix(std::string_view prefix);

// Reads the file at `path` into `bytes`. kReadWholeFileCannotOpen after printing "Failed to open file %s:
// %s\n" on standard error; kReadWholeFileCannotRead after "Failed to allocate %lu Bytes\n" (also for a
// file larger than kMaxWholeFileBytes, or one whose length cannot be told), or when fewer bytes than its
// length could be read, after "Failed to read file %s into memory:" (a read error) or "Wrong EOF reading
// file %s:" followed by " read %lu, wanted %lu\n". `bytes` is empty unless the result is kReadWholeFileOK.
int32_t ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes);
