#include "XThrowError.h"

#include "XException.h"

#include <cstdarg>
#include <cstdio>

void ThrowError(int code, const char *message) {
    std::printf("%s", message);
    XThrow(code);
}

void ThrowFormattedError(int code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    XThrow(code);
}
