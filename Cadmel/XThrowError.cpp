#include "XThrowError.h"

#include "XException.h"

#include <cstdarg>
#include <cstdio>

void ThrowFormattedError(int code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    XThrow(code);
}

void ThrowError(int code, const char *message) {
    ThrowFormattedError(code, "%s", message);
}
