#include "kit/SourceFileBytes.h"

#include "FVUtil.h"
#include "XException.h"

namespace fs = std::filesystem;

std::vector<uint8_t> ReadSourceFileBytes(const fs::path &url) {
    uint64_t size = 0;
    // A pipe or device could block the read or never end it.
    std::error_code error;
    if (url.empty() || !fs::is_regular_file(url, error) || GetFileSizeAtURL(url, size) != 0)
        XThrow(kSourceFileUnreadable);
    if (size > static_cast<uint64_t>(kMaxSourceFileBytes))
        XThrow(kSourceFileTooLarge);
    std::vector<uint8_t> bytes;
    if (readFile(url, bytes) != 0 || bytes.size() > static_cast<uint64_t>(kMaxSourceFileBytes))
        XThrow(kSourceFileUnreadable);
    return bytes;
}
