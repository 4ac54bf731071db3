#include "output/XOutputStream.h"

int XOutputStream::Printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = VPrintf(format, args);
    va_end(args);
    return n;
}
