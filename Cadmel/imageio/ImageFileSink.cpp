/*
 * Implements ImageFileSink. Writes go into one buffer holding a single run of bytes that ends at
 * the current position. The buffer is flushed when a write lands elsewhere or would overfill it,
 * and before a read or Finish. WriteAt puts bytes at an offset with pwrite, or in order with write
 * on a descriptor that cannot seek, and any failed or empty write marks the sink failed for good.
 * m_FileSize tracks the file's length without the buffer, so Size needs no system call.
 */
#include "imageio/ImageFileSink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferBytes = size_t{256} << 10;
// Farthest a position may lie.
constexpr int64_t kMaximumSize = int64_t{1} << 40;

} // namespace

ImageFileSink::ImageFileSink(int fd) : m_FD(fd) {
    // When the descriptor cannot seek, or its size cannot be read, position and size start at 0.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    m_Seekable = position >= 0;
    struct stat info {};
    if (m_Seekable && ::fstat(fd, &info) == 0) {
        m_Position = position;
        m_FileSize = info.st_size;
    }
    m_BufferStart = m_Position;
    m_Buffer.reserve(kBufferBytes);
}

bool ImageFileSink::WriteAt(const uint8_t *bytes, size_t length, int64_t offset) {
    while (length > 0) {
        const ssize_t written = m_Seekable ? ::pwrite(m_FD, bytes, length, static_cast<off_t>(offset))
                                           : ::write(m_FD, bytes, length);
        // An interrupted call is retried; zero bytes written counts as failure so the loop cannot
        // spin.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_Failed = true;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
        offset += written;
        m_FileSize = std::max(m_FileSize, offset);
    }
    return true;
}

bool ImageFileSink::Flush() {
    // A failed sink drops the buffer without writing it; either way the buffer restarts at the
    // current position.
    const bool written = m_Failed || WriteAt(m_Buffer.data(), m_Buffer.size(), m_BufferStart);
    m_Buffer.clear();
    m_BufferStart = m_Position;
    return written && !m_Failed;
}

bool ImageFileSink::Write(const void *bytes, size_t length) {
    if (m_Failed || static_cast<int64_t>(length) > kMaximumSize - m_Position)
        return false;
    // Example: with 50 bytes buffered from offset 100 and the position at 150, the new bytes
    // follow on; after a seek to 20, the buffer is flushed before the new bytes are kept.
    const bool follows = m_Position == m_BufferStart + static_cast<int64_t>(m_Buffer.size());
    if ((!follows || m_Buffer.size() + length > kBufferBytes) && !Flush())
        return false;
    const auto *p = static_cast<const uint8_t *>(bytes);
    // Writes as large as the buffer bypass it after the flush.
    if (length >= kBufferBytes) {
        if (!WriteAt(p, length, m_Position))
            return false;
    } else {
        m_Buffer.insert(m_Buffer.end(), p, p + length);
    }
    m_Position += static_cast<int64_t>(length);
    if (m_Buffer.empty())
        m_BufferStart = m_Position;
    return true;
}

size_t ImageFileSink::Read(void *bytes, size_t length) {
    // Flushing first lets a codec read back bytes it wrote; reading stops at end of file.
    if (!m_Seekable || !Flush())
        return 0;
    size_t count = 0;
    while (count < length) {
        const ssize_t read = ::pread(m_FD, static_cast<uint8_t *>(bytes) + count, length - count,
                                     static_cast<off_t>(m_Position));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        count += static_cast<size_t>(read);
        m_Position += read;
    }
    m_BufferStart = m_Position;
    return count;
}

int64_t ImageFileSink::Seek(int64_t offset, int whence) {
    const int64_t base = whence == SEEK_CUR   ? m_Position
                         : whence == SEEK_END ? static_cast<int64_t>(Size())
                                              : 0;
    if (offset < -base || offset > kMaximumSize - base)
        return -1;
    // Without seeking, the position may only be asked for, not moved. Seek itself leaves the
    // buffer alone, and the next Write notices the gap.
    if (!m_Seekable && base + offset != m_Position)
        return -1;
    m_Position = base + offset;
    return m_Position;
}

uint64_t ImageFileSink::Size() {
    return static_cast<uint64_t>(std::max(m_FileSize, m_BufferStart + static_cast<int64_t>(m_Buffer.size())));
}

bool ImageFileSink::Finish() {
    return Flush();
}
