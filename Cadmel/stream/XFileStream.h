// Input stream over a file descriptor, read through a 4096-byte window.
#pragma once

#include "stream/XStream.h"

// Thrown when a file cannot be opened for reading.
inline constexpr int kStreamCannotOpenFile = -101;

class XFileStream : public XStream {
public:
    XFileStream() = default;
    ~XFileStream() override;

    // Opens `path` for reading; throws kStreamCannotOpenFile when it cannot be opened or is not a regular
    // file (a pipe, a device or a folder), without waiting for a pipe's writer.
    bool Open(const char *path);

    int64_t ReadRaw(void *bytes, int64_t n) override;
    int64_t Seek(int64_t offset, int whence) override;
    // Drops one reference and closes the descriptor when none is left; the object itself stays.
    void Release() override;
    XFileStream *Clone() override;

    // Positions the descriptor and empties the window without touching the flags.
    int64_t SeekRaw(int64_t offset, int whence);
    void Close();

private:
    uint64_t m_RefCount = 1;
    int m_FD = -1;
};
