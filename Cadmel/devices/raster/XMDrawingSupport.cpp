/*
 * Helpers shared by the raster device's drawing files. They cover tolerances scaled by the ctm,
 * colour conversion to destination bytes, and the rules by which a level owns its maps or shares
 * them with the level below.
 */
#include "raster/XMDrawingSupport.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XStrokeState.h"
#include "pixmap/XPixelMap.h"
#include "raster/XMDrawingState.h"

#include <algorithm>
#include <cmath>

namespace {

// Tolerances in single precision, widened.
constexpr double kFlatness = static_cast<double>(0.3f);
constexpr double kThinStroke = static_cast<double>(0.1f);

// Square root of the absolute determinant: a uniform scale by 2 gives 2.
double Expansion(const XMatrix &ctm) {
    return std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
}

// Clamped to 0 to 255 and truncated, with NaN giving 0: 0.5 gives 127.
uint8_t ToByte(double v) {
    const double scaled = v * 255;
    if (!(scaled > 0))
        return 0;
    return static_cast<uint8_t>(std::min(scaled, 255.0));
}

} // namespace

// Flatness in user space: at expansion 2, 0.3 becomes 0.15.
double RasterFlatness(const XMatrix &ctm) {
    return kFlatness / Expansion(ctm);
}

double RasterLineWidth(const XStrokeState &stroke, const XMatrix &ctm) {
    const double e = Expansion(ctm);
    // A stroke thinner than 0.1 device pixels is drawn 1 / e wide: at e = 2, a width of 0.02 (0.04
    // device) becomes 0.5.
    if (e * stroke.m_LineWidth < kThinStroke)
        return 1 / e;
    return stroke.m_LineWidth;
}

std::vector<uint8_t> RasterColourBytes(const XColorSpace &colorSpace, std::span<const double> color,
                                       double alpha, const XPixelMap &destination) {
    const XColorSpace *target = destination.m_ColorSpace ? destination.m_ColorSpace : GetDeviceGray();
    // Missing components are 0, and extra ones are ignored.
    std::vector<double> source(static_cast<size_t>(std::max(colorSpace.m_NComponents, 0)), 0.0);
    std::copy_n(color.begin(), std::min(color.size(), source.size()), source.begin());
    std::vector<double> converted(static_cast<size_t>(std::max(target->m_NComponents, 0)), 0.0);
    colorSpace.ConvertColor(source.data(), target, converted.data());
    std::vector<uint8_t> bytes;
    bytes.reserve(converted.size() + 1);
    for (double v : converted)
        bytes.push_back(ToByte(v));
    // Alpha is the last byte, which PaintEdges reads as the shape value.
    bytes.push_back(ToByte(alpha));
    return bytes;
}

bool HasNoPixels(const XIntRect &r) {
    return r.IsEmpty() || r.x2 <= r.x1 || r.y2 <= r.y1;
}

XPixelMap *NewLevelMap(XColorSpace *colorSpace, const XIntRect &bounds) {
    return new XPixelMap(colorSpace, bounds, nullptr);
}

bool OwnsMap(const XMDrawingState &level, const XMDrawingState &parent, XPixelMap *XMDrawingState::*field) {
    return level.*field && level.*field != parent.*field;
}

// Afterwards the level draws straight into the parent's maps, with no mask.
void ReleaseOwnedMaps(XMDrawingState &level, const XMDrawingState &parent) {
    for (XPixelMap *XMDrawingState::*field :
         {&XMDrawingState::shape, &XMDrawingState::destination, &XMDrawingState::mask}) {
        if (OwnsMap(level, parent, field))
            (level.*field)->Release();
    }
    level.destination = parent.destination;
    level.shape = parent.shape;
    level.mask = nullptr;
}

// Releases nothing. With the parent's maps and an empty scissor, drawing at the level changes no
// pixels.
void MakeInert(XMDrawingState &level, const XMDrawingState &parent) {
    level.destination = parent.destination;
    level.shape = parent.shape;
    level.mask = nullptr;
    level.scissor = XIntRect::Empty();
}
