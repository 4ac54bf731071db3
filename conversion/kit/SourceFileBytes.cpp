/*
 * Reads a source file whole, rejecting empty paths, directories and oversized files; the size is
 * checked again after reading in case the file grew.
 */
#include "kit/SourceFileBytes.h"

#include "FVUtil.h"
#include "XException.h"

namespace fs = std::filesystem;

std::vector<uint8_t> ReadSourceFileBytes(const fs::path &url) {
    uint64_t size = 0;
    if (url.empty() || GetFileSizeAtURL(url, size) != 0 || fs::is_directory(url))
        XThrow(kSourceFileUnreadable);
    if (size > static_cast<uint64_t>(kMaxSourceFileBytes))
        XThrow(kSourceFileTooLarge);
    std::vector<uint8_t> bytes;
    if (readFile(url, bytes) != 0 || bytes.size() > static_cast<uint64_t>(kMaxSourceFileBytes))
        XThrow(kSourceFileUnreadable);
    return bytes;
}
