// How much of one image file the readers decode, and the memory budget that all its images share (the
// pages of a TIFF file, the frames of a GIF, the entries of an icon file) with the canvas and buffers the
// reader decodes them through.
#pragma once

#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <cstddef>
#include <cstdint>
#include <limits>

struct ImageDecodeLimits {
    // Images decoded at most, counted from the first (at least one is read).
    size_t maxImages = std::numeric_limits<size_t>::max();
    // Bytes a reader may hold at any one time.
    int64_t maxBytes = kPixelBudgetMaxBytes;
};

class ImageFileBudget {
public:
    explicit ImageFileBudget(int64_t maxBytes = kPixelBudgetMaxBytes) : m_MaxBytes(maxBytes) {}

    // Counts `bytes` more; throws kAllocationFailed, counting nothing, when the total would pass the budget.
    void Add(int64_t bytes) {
        CheckRoom(bytes);
        m_Total += bytes;
    }

    // Throws kAllocationFailed when `bytes` more would pass the budget; counts nothing.
    void CheckRoom(int64_t bytes) const {
        if (bytes < 0 || bytes > m_MaxBytes - m_Total)
            XThrow(kAllocationFailed);
    }

    // Counts `bytes` given back.
    void Release(int64_t bytes) { m_Total -= bytes; }

private:
    int64_t m_MaxBytes;
    int64_t m_Total = 0;
};
