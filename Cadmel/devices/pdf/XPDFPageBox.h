// The size a PDF page is given for a page of any size: each side within what PDF readers take, the
// content scaled down (its proportions kept) when a side is too long, and a side too short widened.
#pragma once

#include <cstdint>

struct XPDFPageBox {
    // The least and the most a side of a PDF page may measure, in PDF units.
    static constexpr double kMinSide = 3;
    static constexpr double kMaxSide = 14400;

    // The box of a page `width` by `height` PDF units; a side that is not a positive finite number
    // measures 0 before it is widened.
    static XPDFPageBox Fit(double width, double height);

    // Whether this box, fitted for page `page` (from 1) of `width` by `height`, differs from it; a warning on
    // standard output then gives both sizes.
    bool ReportChange(int32_t page, double width, double height) const;

    double width = kMinSide;
    double height = kMinSide;
    // Page units to PDF units: 1 unless the page was too large.
    double scale = 1;
};
