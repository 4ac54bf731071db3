// Internal invariants: a failed check names the function and the source file and stops the process.
#pragma once

[[noreturn]] void XAssertFailed(const char *text, const char *function, const char *file, int line);

#define XASSERT(cond)                                                                                        \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            XAssertFailed(#cond, __func__, __FILE__, __LINE__);                                              \
    } while (0)
