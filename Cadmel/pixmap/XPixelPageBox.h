// The pixel size a page image is given for a page of any size: each side at least one pixel, and a page
// beyond the pixel budget of the road that draws it scaled down whole (its proportions kept) to fit it.
#pragma once

#include "pixmap/XPixelBudgetCheck.h"

#include <cstdint>

// What one page image may measure: its longest side and its pixel count (a map of four channels at most).
struct XPageImageBudget {
    int64_t maxSide = kPixelBudgetMaxDimension;
    int64_t maxPixels = kPixelBudgetMaxBytes / 4;
};

struct XPixelPageBox {
    // The box of a page of `width` by `height` pixels (fractions allowed); a side that is not a positive
    // finite number measures 0 before it is widened. Sides are rounded to the nearest pixel, and down when
    // the page was scaled.
    static XPixelPageBox Fit(double width, double height, const XPageImageBudget &budget = {});

    // Whether this box, fitted for page `page` (from 1) of `width` by `height` pixels, differs from the
    // page rounded to whole pixels; a warning on standard output then gives both sizes.
    bool ReportChange(int32_t page, double width, double height) const;

    int32_t width = 1;
    int32_t height = 1;
    // Page pixels to image pixels: 1 unless the page was too large.
    double scale = 1;
    XPageImageBudget budget;
};
