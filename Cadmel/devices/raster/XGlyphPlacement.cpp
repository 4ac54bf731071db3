#include "raster/XGlyphPlacement.h"

#include "font/XText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sub-pixel positions per pixel.
constexpr double kSubPixelSteps = 5;

int32_t FloorToInt(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::floor(v), double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

} // namespace

XGlyphPlacement PlaceGlyph(const XText &run, const XTextItem &item, const XMatrix &ctm) {
    XMatrix text = run.m_TextMatrix;
    text.e = item.x;
    text.f = item.y;
    const XMatrix device(text, ctm);
    XGlyphPlacement placement{FloorToInt(device.e), FloorToInt(device.f), device, device};
    const auto offset = [](double v, int32_t origin) {
        const double fraction = v - origin;
        if (!(fraction >= 0 && fraction < 1))
            return 0.0;
        return static_cast<int>(fraction * kSubPixelSteps) / kSubPixelSteps;
    };
    placement.matrix.e = offset(device.e, placement.x);
    placement.matrix.f = offset(device.f, placement.y);
    return placement;
}
