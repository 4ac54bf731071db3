// Reading a source file of the converters whole, within the size the kit reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Thrown for a source file larger than the kit reads.
inline constexpr int kSourceFileTooLarge = -185;
// Thrown for a source file that cannot be read.
inline constexpr int kSourceFileUnreadable = -186;

// Bytes of the largest source file read.
inline constexpr int64_t kMaxSourceFileBytes = int64_t{1} << 30;

// The file's bytes after checking its size against kMaxSourceFileBytes; throws the codes above.
std::vector<uint8_t> ReadSourceFileBytes(const std::filesystem::path &url);
