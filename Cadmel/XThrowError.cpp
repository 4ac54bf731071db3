#include "XThrowError.h"

#include "XException.h"

#include <cstdio>

void ThrowError(int code, const char *message) {
    std::printf("%s", message);
    XThrow(code);
}
