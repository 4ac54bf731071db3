#include "pixmap/XPixelBudgetCheck.h"

#include "XException.h"

int64_t XPixelBudgetCheck(int64_t width, int64_t height, int64_t channels, int failureCode) {
    if (width < 0 || height < 0 || channels < 1 || channels > 255)
        XThrow(failureCode);
    if (width > kPixelBudgetMaxDimension || height > kPixelBudgetMaxDimension)
        XThrow(failureCode);
    int64_t row = 0;
    int64_t bytes = 0;
    if (__builtin_mul_overflow(width, channels, &row) || __builtin_mul_overflow(row, height, &bytes))
        XThrow(failureCode);
    if (bytes > kPixelBudgetMaxBytes)
        XThrow(failureCode);
    return bytes;
}
