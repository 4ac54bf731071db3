// The memory budget that all the images of one file share (the pages of a TIFF file, the frames of a GIF,
// the entries of an icon file): together they stay within the budget of one raster.
#pragma once

#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <cstdint>

class ImageFileBudget {
public:
    // Counts `bytes` more; throws kAllocationFailed when the total passes the budget.
    void Add(int64_t bytes) {
        m_Total += bytes;
        if (m_Total > kPixelBudgetMaxBytes)
            XThrow(kAllocationFailed);
    }

    // Throws kAllocationFailed when `bytes` more would pass the budget; counts nothing.
    void CheckRoom(int64_t bytes) const {
        if (m_Total + bytes > kPixelBudgetMaxBytes)
            XThrow(kAllocationFailed);
    }

private:
    int64_t m_Total = 0;
};
