#include "stream/XFileStream.h"

#include "XException.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

XFileStream::~XFileStream() {
    XFileStream::Release();
}

bool XFileStream::Open(const char *path) {
    // Without O_NONBLOCK opening a pipe would wait for a writer.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        XThrow(kStreamCannotOpenFile);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        close(fd);
        XThrow(kStreamCannotOpenFile);
    }
    m_FD = fd;
    return true;
}

int64_t XFileStream::ReadRaw(void *bytes, int64_t n) {
    if (n < 0)
        return -1;
    ssize_t k;
    do {
        k = read(m_FD, bytes, static_cast<size_t>(n));
    } while (k < 0 && errno == EINTR);
    return k;
}

int64_t XFileStream::Seek(int64_t offset, int whence) {
    if (whence == 1) {
        if (__builtin_add_overflow(offset, Tell(), &offset))
            return -1;
        whence = 0;
    }
    if (whence == 0) {
        int64_t d;
        if (!__builtin_sub_overflow(m_Position, offset, &d) && d >= 0 && d <= m_WP - m_Start) {
            m_RP = m_WP - d;
            m_EOF = false;
            return offset;
        }
    }
    m_Position = lseek(m_FD, offset, whence);
    m_RP = m_WP = m_Start;
    m_EOF = false;
    return m_Position;
}

void XFileStream::Release() {
    if (m_RefCount > 0 && --m_RefCount == 0)
        Close();
}

XFileStream *XFileStream::Clone() {
    // A new open file description of the same file, so that the clone's reads do not move the
    // source's file offset (a duplicated descriptor would share it).
    std::string self = "/proc/self/fd/" + std::to_string(m_FD);
    int fd = m_FD < 0 ? -1 : open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        XThrow(kStreamCannotOpenFile);
    auto clone = std::make_unique<XFileStream>();
    clone->m_FD = fd;
    clone->Seek(Tell(), 0);
    return clone.release();
}

int64_t XFileStream::SeekRaw(int64_t offset, int whence) {
    m_Position = lseek(m_FD, offset, whence);
    m_RP = m_WP = m_Start;
    return m_Position;
}

void XFileStream::Close() {
    if (m_FD >= 0) {
        close(m_FD);
        m_FD = -1;
    }
}
