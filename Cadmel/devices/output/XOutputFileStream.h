// Output stream into a file; the file is created (or emptied) by Open and closed by Close or with the
// object.
#pragma once

#include "output/XOutputStream.h"

#include <cstdio>

// Thrown when the output file cannot be created or written.
inline constexpr int kOutputFileFailed = -201;

class XOutputFileStream : public XOutputStream {
public:
    XOutputFileStream() = default;
    ~XOutputFileStream() override;

    // Creates or empties the file at `path` for writing; throws kOutputFileFailed when it cannot be opened
    // (missing folder, no permission, ...). A stream already open is closed first.
    void Open(const char *path);
    bool IsOpen() const { return m_File != nullptr; }

    // -1 also when an earlier write failed or the buffered bytes could not be flushed (a full disk
    // shows up here when the last bytes were only buffered).
    int Close() override;
    int VPrintf(const char *format, va_list args) override __attribute__((format(printf, 2, 0)));
    int64_t Write(const void *bytes, int64_t length) override;
    int64_t WriteBuffer(XBuffer *buffer) override;

private:
    std::FILE *m_File = nullptr;
    bool m_Failed = false;
};
