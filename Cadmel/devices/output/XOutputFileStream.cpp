#include "output/XOutputFileStream.h"

#include "XException.h"
#include "stream/XBuffer.h"

#include <cerrno>

XOutputFileStream::~XOutputFileStream() {
    XOutputFileStream::Close();
}

void XOutputFileStream::Open(const char *path, const std::filesystem::path &source) {
    Close();
    m_Error = 0;
    if (!path)
        XThrow(kOutputFileFailed);
    try {
        m_Target.Open(path, source);
    } catch (const XException &) {
        m_Error = m_Target.Error();
        throw;
    }
    // "e": the descriptor is not inherited by child processes.
    m_File = std::fopen(m_Target.WritePath().c_str(), "w+be");
    if (!m_File) {
        m_Error = errno;
        m_Target.Discard();
        XThrow(kOutputFileFailed);
    }
    m_Failed = false;
}

int XOutputFileStream::Close() {
    if (!m_File)
        return 0;
    std::FILE *file = m_File;
    const bool failed = m_Failed;
    m_File = nullptr;
    m_Failed = false;
    if (failed) {
        std::fclose(file);
        m_Target.Discard();
        return -1;
    }
    if (m_Target.CloseAndCommit(file))
        return 0;
    m_Error = m_Target.Error();
    return -1;
}

void XOutputFileStream::Discard() {
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
    m_Failed = false;
    m_Target.Discard();
}

int XOutputFileStream::VPrintf(const char *format, va_list args) {
    if (!m_File)
        return -1;
    int n = std::vfprintf(m_File, format, args);
    if (n < 0)
        Fail(errno);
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
        Fail(errno);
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

void XOutputFileStream::Fail(int error) {
    if (!m_Failed)
        m_Error = error;
    m_Failed = true;
}
