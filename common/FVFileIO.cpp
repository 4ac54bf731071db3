#include "FVUtil.h"

#include "DescriptorTransfer.h"
#include "FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kShortTransfer = 5;
constexpr int kNoMemory = 12;
constexpr std::size_t kCopyChunk = 20'000'000;

// Reads the status of `file`, just opened for reading, into `info`: 0, or the errno of the opening or of
// fstat, or EISDIR for a folder.
int StatOpenedFile(const Descriptor &file, struct stat &info) {
    if (!file.Valid())
        return errno;
    if (::fstat(file.Get(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? EISDIR : 0;
}

} // namespace

int writeFile(const fs::path &path, const void *bytes, std::size_t length) {
    Descriptor file(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.Valid())
        return errno;
    if (!WriteToDescriptorAt(file.Get(), bytes, length, 0)) {
        std::fputs("writeFile: short write", stdout);
        return kShortTransfer;
    }
    return file.Close();
}

int readFile(const fs::path &path, std::vector<std::uint8_t> &bytes) {
    bytes.clear();
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (int error = StatOpenedFile(file, info))
        return error;
    try {
        bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    } catch (const std::length_error &) {
        return kNoMemory;
    }
    if (!ReadFromDescriptorAt(file.Get(), bytes.data(), bytes.size(), 0)) {
        std::fputs("readFile: short read", stdout);
        bytes.clear();
        return kShortTransfer;
    }
    return 0;
}

int copyFile(const fs::path &source, const fs::path &destination) {
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo {};
    if (int error = StatOpenedFile(in, sourceInfo))
        return error;
    // Not truncated on opening: a destination that is the source itself (another link to it) is left alone.
    Descriptor out(::open(destination.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, sourceInfo.st_mode & 0777));
    if (!out.Valid())
        return errno;
    struct stat destinationInfo {};
    if (::fstat(out.Get(), &destinationInfo) != 0)
        return errno;
    if (destinationInfo.st_dev == sourceInfo.st_dev && destinationInfo.st_ino == sourceInfo.st_ino)
        return 0;
    if (::ftruncate(out.Get(), 0) != 0)
        return errno;

    const std::uint64_t size = static_cast<std::uint64_t>(sourceInfo.st_size);
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)));
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    for (std::uint64_t offset = 0; offset < size;) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, buffer.size()));
        if (!ReadFromDescriptorAt(in.Get(), buffer.data(), chunk, static_cast<int64_t>(offset)) ||
            !WriteToDescriptorAt(out.Get(), buffer.data(), chunk, static_cast<int64_t>(offset)))
            return kShortTransfer;
        offset += chunk;
    }
    return out.Close();
}

bool ReplaceFileAtURL(const fs::path &source, const fs::path &destination) {
    std::error_code ec;
    if (source.empty() || destination.empty() || isEqualToURL(source, destination) ||
        fs::equivalent(source, destination, ec))
        return true;
    if (::rename(source.c_str(), destination.c_str()) != 0 && copyFile(source, destination) != 0) {
        if (!fs::exists(fs::symlink_status(source, ec)))
            return false;
        fs::remove_all(destination, ec);
        fs::copy(source, destination, fs::copy_options::recursive, ec);
        if (ec)
            return false;
    }
    fs::remove_all(source, ec);
    return true;
}

int GetFileSizeAtURL(const fs::path &url, std::uint64_t &size) {
    Descriptor file(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid())
        return errno;
    off_t end = ::lseek(file.Get(), 0, SEEK_END);
    if (end < 0)
        return errno;
    size = static_cast<std::uint64_t>(end);
    return 0;
}

std::uint64_t GetFolderSize(const fs::path &url) {
    std::uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(url, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        if (entry.path().filename().string().starts_with('.')) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code entryError;
        if (entry.is_regular_file(entryError) && !entry.is_symlink(entryError)) {
            std::uintmax_t size = entry.file_size(entryError);
            if (!entryError)
                total += size;
        }
    }
    return total;
}
