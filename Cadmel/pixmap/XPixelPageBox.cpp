/*
 * Fits a page whose sides may be fractional or invalid into a page-image budget. Fit first shrinks
 * the page to the side limit, then shrinks it further by the square root of the overshoot in pixel
 * count. It then rounds to whole pixels and clamps each side to 1..maxSide, keeping the scale and
 * budget in the box. ReportChange later compares that box with the page rounded to whole pixels
 * and prints a warning when the two differ.
 */
#include "pixmap/XPixelPageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// NaN, infinities, zero and negatives all become 0, which keeps Fit's arithmetic finite; the final
// clamp then widens such a side to 1 pixel.
double Side(double side) {
    return std::isfinite(side) && side > 0 ? side : 0;
}

} // namespace

XPixelPageBox XPixelPageBox::Fit(double width, double height, const XPageImageBudget &budget) {
    XPixelPageBox box;
    box.budget = budget;
    const double w = Side(width);
    const double h = Side(height);
    const double maxSide = static_cast<double>(budget.maxSide);
    const double maxPixels = static_cast<double>(budget.maxPixels);
    const double longest = std::max(w, h);
    if (longest > maxSide)
        box.scale = maxSide / longest;
    // Pixel count after the side limit. E.g. a 3000 x 3000 page with maxSide 4000 and maxPixels
    // 4,000,000 keeps scale 1 here, counts 9,000,000 pixels, and the scale becomes sqrt(4/9),
    // about 0.667, for roughly 2000 x 2000.
    const double pixels = w * box.scale * h * box.scale;
    if (pixels > maxPixels)
        box.scale *= std::sqrt(maxPixels / pixels);
    double sw = std::nearbyint(w * box.scale);
    double sh = std::nearbyint(h * box.scale);
    // Rounded up past the budget, or scaled to it: whole pixels within.
    if (box.scale < 1 || sw * sh > maxPixels) {
        // Flooring keeps the product of the sides within maxPixels, where rounding to nearest
        // could push it just over.
        sw = std::floor(w * box.scale);
        sh = std::floor(h * box.scale);
    }
    box.width = static_cast<int32_t>(std::clamp(sw, 1.0, maxSide));
    box.height = static_cast<int32_t>(std::clamp(sh, 1.0, maxSide));
    return box;
}

bool XPixelPageBox::ReportChange(int32_t page, double width, double height) const {
    if (std::nearbyint(width) == this->width && std::nearbyint(height) == this->height)
        return false;
    std::printf("warning: page %d is %g x %g pixels; page images measure 1 to %lld pixels a side and %lld "
                "pixels in all, so it is drawn as %d x %d\n",
                page, width, height, static_cast<long long>(budget.maxSide),
                static_cast<long long>(budget.maxPixels), this->width, this->height);
    return true;
}
