#include "convert/XPSFileHelpers.h"

#include "FVUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

std::filesystem::path PathForTemporaryFileWithPrefix(std::string_view prefix) {
    return GetTemporaryURLWithPrefix(prefix);
}

int32_t ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes) {
    bytes.clear();
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        std::fprintf(stderr, "Failed to open file %s: %s\n", path.c_str(), std::strerror(errno));
        return kReadWholeFileCannotOpen;
    }
    int64_t length = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        length = std::ftell(file.get());
    std::rewind(file.get());
    if (length < 0 || length > kMaxWholeFileBytes) {
        std::fprintf(stderr, "Failed to allocate %lu Bytes\n", static_cast<unsigned long>(length));
        return kReadWholeFileCannotRead;
    }
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "Failed to allocate %lu Bytes\n", static_cast<unsigned long>(length));
        return kReadWholeFileCannotRead;
    }
    size_t total = 0;
    while (total < bytes.size()) {
        const size_t count = std::fread(bytes.data() + total, 1, bytes.size() - total, file.get());
        if (count == 0)
            break;
        total += count;
    }
    if (total == bytes.size())
        return kReadWholeFileOK;
    if (std::ferror(file.get()))
        std::fprintf(stderr, "Failed to read file %s into memory:", path.c_str());
    else
        std::fprintf(stderr, "Wrong EOF reading file %s:", path.c_str());
    std::fprintf(stderr, " read %lu, wanted %lu\n", static_cast<unsigned long>(total),
                 static_cast<unsigned long>(bytes.size()));
    bytes.clear();
    return kReadWholeFileCannotRead;
}
