// Output stream into a file through XSafeOutputFile: the bytes reach the destination only when Close (or
// the object's end) finds every write succeeded; until then, and after a failure, the destination is as it
// was. A device or pipe gets the whole file at Close.
#pragma once

#include "output/XOutputStream.h"
#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <filesystem>

class XOutputFileStream : public XOutputStream {
public:
    XOutputFileStream() = default;
    ~XOutputFileStream() override;

    // Starts the output to `path`; throws kOutputFileFailed when it cannot be opened (missing folder, no
    // permission, a folder, ...) and kOutputIsSource when `path` is the file `source`. A stream already
    // open is closed first.
    void Open(const char *path, const std::filesystem::path &source = {});
    bool IsOpen() const { return m_File != nullptr; }

    // Completes the output: the destination gets the bytes when all were written. -1, leaving the
    // destination as it was, when an earlier write failed or the buffered bytes could not be flushed (a
    // full disk shows up here when the last bytes were only buffered).
    int Close() override;
    // Closes without completing: the destination stays as it was.
    void Discard();
    // Why the output could not be opened, written or completed: the system's error number; 0 when it
    // could, or when the failure had no such cause.
    int Error() const { return m_Error; }
    int VPrintf(const char *format, va_list args) override __attribute__((format(printf, 2, 0)));
    int64_t Write(const void *bytes, int64_t length) override;
    int64_t WriteBuffer(XBuffer *buffer) override;

private:
    // Marks the stream failed; the first failure's cause is kept.
    void Fail(int error);

    std::FILE *m_File = nullptr;
    XSafeOutputFile m_Target;
    bool m_Failed = false;
    int m_Error = 0;
};
