#include "stream/OutputCopy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBytes = size_t(1) << 16;
// How long a wait for room lasts before it looks whether it was ended.
constexpr int kWaitSliceMs = 50;

std::atomic<bool> g_OutputWaitsEnded{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Waits until `fd` has room: false, with errno, when the wait failed or was ended (EINTR).
bool WaitForRoom(int fd) {
    for (;;) {
        if (g_OutputWaitsEnded.load()) {
            errno = EINTR;
            return false;
        }
        pollfd room{fd, POLLOUT, 0};
        // Also ends with EINTR when a signal arrives at this thread, whatever SA_RESTART says.
        const int ready = ::poll(&room, 1, kWaitSliceMs);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
}

// Copies `length` bytes of `from` at `fromOffset` into `to` at `toOffset`, neither offset moved.
bool CopyRange(int from, off_t fromOffset, int to, off_t toOffset, off_t length) {
    std::string buffer(kCopyBytes, '\0');
    while (length > 0) {
        const ssize_t got =
            ::pread(from, buffer.data(), size_t(std::min<off_t>(length, off_t(kCopyBytes))), fromOffset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer.data() + done, size_t(got - done), toOffset + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
        fromOffset += got;
        toOffset += got;
        length -= got;
    }
    return true;
}

// Makes room for `length` bytes at `start` of the file before any is written: false, with errno, when the
// process's file size limit or the file system has none. A file system that cannot reserve room is written
// as it can.
bool MakeRoom(int fd, off_t start, off_t length) {
    if (length == 0)
        return true;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(start + length) > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, start, length) == 0)
        return true;
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

} // namespace

int PrivateTemporaryFile(fs::path &folder) {
    const char *base = std::getenv("TMPDIR");
    folder = base && base[0] == '/' ? base : "/tmp";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    folder.clear();
    return ::memfd_create("output", MFD_CLOEXEC);
}

bool CopyOut(int from, int to) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    sigset_t pending;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool pipePending = sigismember(&pending, SIGPIPE) == 1;

    std::string buffer(kCopyBytes, '\0');
    off_t offset = 0;
    bool complete = true;
    while (complete) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        offset += got;
        for (size_t done = 0; complete && done < size_t(got);) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got) - done);
            if (put > 0) {
                done += size_t(put);
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                complete = WaitForRoom(to);
            } else {
                complete = false;
            }
        }
    }
    const int error = errno;
    if (!pipePending) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return complete;
}

void EndOutputWaits() {
    g_OutputWaitsEnded.store(true);
}

bool CopyIntoOpenFile(int from, int to) {
    struct stat output {};
    struct stat file {};
    const int flags = ::fcntl(to, F_GETFL);
    if (flags < 0 || ::fstat(from, &output) != 0 || ::fstat(to, &file) != 0)
        return false;
    const bool append = (flags & O_APPEND) != 0;
    const off_t offset = ::lseek(to, 0, SEEK_CUR);
    const off_t start = append ? file.st_size : offset;
    const off_t length = output.st_size;
    if (offset < 0 || !MakeRoom(to, start, length))
        return false;
    // The old bytes the output goes over, kept to be put back should writing fail.
    const off_t overwritten = append ? 0 : std::clamp<off_t>(file.st_size - start, 0, length);
    int kept = -1;
    if (overwritten > 0 && (flags & O_ACCMODE) == O_RDWR) {
        fs::path folder;
        kept = PrivateTemporaryFile(folder);
        if (kept < 0 || !CopyRange(to, start, kept, 0, overwritten)) {
            const int error = errno;
            if (kept >= 0)
                ::close(kept);
            errno = error;
            return false;
        }
    }
    bool written = CopyOut(from, to);
    if (written && !append && file.st_size > start + length)
        written = ::ftruncate(to, start + length) == 0;
    if (!written) {
        const int error = errno;
        struct stat now {};
        if (::fstat(to, &now) == 0 && now.st_size > file.st_size)
            ::ftruncate(to, file.st_size);
        if (kept >= 0)
            CopyRange(kept, 0, to, start, overwritten);
        ::lseek(to, offset, SEEK_SET);
        errno = error;
    }
    if (kept >= 0)
        ::close(kept);
    return written;
}
