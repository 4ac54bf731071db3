// Progress record shared by a conversion and the application: the cancel flag the user sets and the
// progress callback.
#pragma once

#include <atomic>
#include <cstdint>

struct XProgressInfo {
    // Non-zero once the user cancelled; set by another thread, read while pages are drawn.
    std::atomic<int32_t> cancelRequested{0};
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
    // The application's progress target; may be null.
    void *progressCallback = nullptr;
};
