#include "pdf/XPDFPageBox.h"

#include <algorithm>
#include <cmath>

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
