// An image sink over a file descriptor the caller opened for reading and writing and closes. Writes are
// gathered in a buffer and the position is kept here, so the many small writes and moves of a codec cost
// few system calls. A descriptor that cannot seek (a pipe) takes the bytes in order only.
#pragma once

#include "imageio/ImageSink.h"

#include <vector>

class ImageFileSink : public ImageSink {
public:
    explicit ImageFileSink(int fd);

    bool Write(const void *bytes, size_t length) override;
    size_t Read(void *bytes, size_t length) override;
    int64_t Seek(int64_t offset, int whence) override;
    uint64_t Size() override;
    bool Finish() override;

private:
    // Writes out the buffer; false, with the sink failed, when not every byte went out.
    bool Flush();
    bool WriteAt(const uint8_t *bytes, size_t length, int64_t offset);

    int m_FD;
    bool m_Seekable;
    bool m_Failed = false;
    int64_t m_Position = 0;
    // The bytes the file holds, not counting the buffer.
    int64_t m_FileSize = 0;
    // The buffer holds the bytes from m_BufferStart on.
    int64_t m_BufferStart = 0;
    std::vector<uint8_t> m_Buffer;
};
