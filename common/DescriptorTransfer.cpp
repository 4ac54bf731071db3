#include "DescriptorTransfer.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Calls `transfer(at, count, done)` until all `length` bytes are moved; `done` is how many already are.
template <typename Byte, typename Transfer>
bool TransferFully(Byte *bytes, size_t length, Transfer transfer) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = transfer(bytes + done, length - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool ReadFromDescriptor(int fd, void *bytes, size_t length) {
    return TransferFully(static_cast<uint8_t *>(bytes), length,
                         [fd](uint8_t *at, size_t count, size_t) { return ::read(fd, at, count); });
}

bool WriteToDescriptor(int fd, const void *bytes, size_t length) {
    return TransferFully(static_cast<const uint8_t *>(bytes), length,
                         [fd](const uint8_t *at, size_t count, size_t) { return ::write(fd, at, count); });
}

bool ReadFromDescriptorAt(int fd, void *bytes, size_t length, int64_t offset) {
    return TransferFully(
        static_cast<uint8_t *>(bytes), length, [fd, offset](uint8_t *at, size_t count, size_t done) {
            return ::pread(fd, at, count, static_cast<off_t>(offset) + static_cast<off_t>(done));
        });
}

bool WriteToDescriptorAt(int fd, const void *bytes, size_t length, int64_t offset) {
    return TransferFully(static_cast<const uint8_t *>(bytes), length,
                         [fd, offset](const uint8_t *at, size_t count, size_t done) {
                             return ::pwrite(fd, at, count,
                                             static_cast<off_t>(offset) + static_cast<off_t>(done));
                         });
}
