// Progress record shared by a conversion and the application: the cancel flag the user sets and the
// progress callback.
#pragma once

#include <atomic>
#include <cstdint>

// Called on the conversion thread with a 1-based page number; it must return at once (the application
// queues the number to its own thread), since the conversion does not wait for it.
using XProgressCallback = void (*)(void *context, int64_t pageNumber);

struct XProgressInfo {
    // Non-zero once the user cancelled; set by another thread, read while pages are drawn.
    std::atomic<int32_t> cancelRequested{0};
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
    // The application's progress observer; no report is made while the function is null.
    XProgressCallback progressCallback = nullptr;
    void *progressContext = nullptr;
};
