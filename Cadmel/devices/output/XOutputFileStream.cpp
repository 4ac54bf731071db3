#include "output/XOutputFileStream.h"

#include "XException.h"
#include "stream/XBuffer.h"

XOutputFileStream::~XOutputFileStream() {
    XOutputFileStream::Close();
}

void XOutputFileStream::Open(const char *path) {
    Close();
    // "e": the descriptor is not inherited by child processes.
    m_File = path ? std::fopen(path, "w+be") : nullptr;
    if (!m_File)
        XThrow(kOutputFileFailed);
    m_Failed = false;
}

int XOutputFileStream::Close() {
    if (!m_File)
        return 0;
    bool failed = m_Failed || std::ferror(m_File) != 0;
    if (std::fclose(m_File) != 0)
        failed = true;
    m_File = nullptr;
    m_Failed = false;
    return failed ? -1 : 0;
}

int XOutputFileStream::VPrintf(const char *format, va_list args) {
    if (!m_File)
        return -1;
    int n = std::vfprintf(m_File, format, args);
    if (n < 0)
        m_Failed = true;
    return n;
}

int64_t XOutputFileStream::Write(const void *bytes, int64_t length) {
    if (length == 0)
        return 0;
    if (!m_File || !bytes || length < 0) {
        m_Failed = true;
        return -1;
    }
    if (std::fwrite(bytes, 1, static_cast<size_t>(length), m_File) != static_cast<size_t>(length)) {
        m_Failed = true;
        return -1;
    }
    return length;
}

int64_t XOutputFileStream::WriteBuffer(XBuffer *buffer) {
    if (!buffer)
        return Write(nullptr, -1);
    uint8_t *data = nullptr;
    int64_t length = buffer->GetData(&data);
    return Write(data, length);
}
