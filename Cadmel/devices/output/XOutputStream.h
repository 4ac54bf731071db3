// Output sink of the graphics library: formatted, raw and buffer writes, and a close.
#pragma once

#include <cstdarg>
#include <cstdint>

class XBuffer;

class XOutputStream {
public:
    XOutputStream() = default;
    virtual ~XOutputStream() = default;
    XOutputStream(const XOutputStream &) = delete;
    XOutputStream &operator=(const XOutputStream &) = delete;

    // Ends the output; 0 when everything written reached its destination, -1 otherwise. Closing a
    // closed stream does nothing and returns 0.
    virtual int Close() = 0;
    // Returns the number of bytes written, or a negative number on failure.
    virtual int VPrintf(const char *format, va_list args) __attribute__((format(printf, 2, 0))) = 0;
    // Returns `length`, or -1 when not all bytes could be written.
    virtual int64_t Write(const void *bytes, int64_t length) = 0;
    // Writes the buffer's bytes; returns its length, or -1 when not all bytes could be written.
    virtual int64_t WriteBuffer(XBuffer *buffer) = 0;

    int Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
};
