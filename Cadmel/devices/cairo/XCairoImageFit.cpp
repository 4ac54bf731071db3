#include "cairo/XCairoImageFit.h"

#include "XException.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XPixelRowReducer.h"

#include <cstdio>

XPixelMap *CairoFittedPixelMap(const XPixelMap &map) {
    if (map.m_Width <= kCairoMaxImageSide && map.m_Height <= kCairoMaxImageSide)
        return nullptr;
    const int32_t factor = XPixelRowReducer::FactorForSide(map.m_Width, map.m_Height, kCairoMaxImageSide);
    return XPixelRowReducer::ReduceMap(map, factor, kAllocationFailed);
}

void ReportReducedImage(std::set<std::string> &reported, const std::string &name, int32_t width,
                        int32_t height, int32_t drawnWidth, int32_t drawnHeight) {
    if (!reported.insert(name).second)
        return;
    std::printf(
        "warning: image '%s' is %d x %d pixels; cairo draws images of at most %d pixels a side, so it "
        "is drawn reduced to %d x %d\n",
        name.c_str(), width, height, kCairoMaxImageSide, drawnWidth, drawnHeight);
}
