#include "pdf/XPDFPageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double Side(double side) {
    return std::isfinite(side) && side > 0 ? side : 0;
}

} // namespace

XPDFPageBox XPDFPageBox::Fit(double width, double height) {
    XPDFPageBox box;
    const double w = Side(width);
    const double h = Side(height);
    const double longest = std::max(w, h);
    if (longest > kMaxSide)
        box.scale = kMaxSide / longest;
    box.width = std::clamp(w * box.scale, kMinSide, kMaxSide);
    box.height = std::clamp(h * box.scale, kMinSide, kMaxSide);
    return box;
}

bool XPDFPageBox::ReportChange(int32_t page, double width, double height) const {
    if (this->width == width && this->height == height)
        return false;
    std::printf(
        "warning: page %d is %g x %g; PDF pages measure %g to %g a side, so it is written as %g x %g\n", page,
        width, height, kMinSide, kMaxSide, this->width, this->height);
    return true;
}
