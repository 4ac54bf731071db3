/*
 * Builds soft masks and closes clip levels. BeginMask pushes a level that draws into a gray map.
 * EndMask turns that map into alpha and reuses the same level as a clip level: the alpha becomes
 * its mask, and fresh maps in the parent's colour space receive the masked content drawn
 * afterwards. PopClip composites a clip level through its mask onto the level below and pops it.
 */
#include "raster/XMDrawingContext.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"
#include "raster/XMDrawingSupport.h"

#include <algorithm>
#include <vector>

namespace {

// Gray value (0 to 1) of the backdrop; 0 without a colour space.
double BackdropGray(const XColorSpace *colorSpace, std::span<const double> backdrop) {
    if (!colorSpace)
        return 0;
    // Components the backdrop lacks stay 0, and extra ones are ignored.
    std::vector<double> source(static_cast<size_t>(std::max(colorSpace->m_NComponents, 0)), 0.0);
    std::copy_n(backdrop.begin(), std::min(backdrop.size(), source.size()), source.begin());
    double gray = 0;
    colorSpace->ConvertColor(source.data(), GetDeviceGray(), &gray);
    return gray;
}

} // namespace

void XMDrawingContext::BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                                 std::span<const double> backdrop, int32_t) {
    XMDrawingState *parent = PushState();
    XMDrawingState &level = Top();
    const XIntRect area = XIntRect::Intersect(XRect::ToIntRect(bounds), parent->scissor);
    level.destination = XPixelMap::CreateWithBBox(GetDeviceGray(), area, nullptr);
    if (!level.destination) {
        MakeInert(level, *parent);
        return;
    }
    level.mask = nullptr;
    level.shape = nullptr;
    if (luminosity)
        level.destination->ClearWithValue(static_cast<int>(BackdropGray(colorSpace, backdrop) * 255));
    level.luminosity = luminosity ? 1 : 0;
    level.flags = XMDrawingState::kIsolated;
    level.scissor = area;
}

void XMDrawingContext::EndMask() {
    if (m_Top == 0)
        return;
    XMDrawingState &parent = m_Stack[m_Top - 1];
    XMDrawingState &level = Top();
    // A level that BeginMask made inert stays as it is, for PopClip to pop.
    if (level.destination == parent.destination)
        return;
    XPixelMapPtr alpha(level.destination->AlphaFromGray(level.luminosity));
    // The gray maps are released before the new ones are made. When those fail, the level is left
    // drawing into the parent with an empty scissor.
    ReleaseOwnedMaps(level, parent);
    level.scissor = XIntRect::Empty();
    const XIntRect bounds = alpha->GetBounds();
    XPixelMapPtr destination(XPixelMap::CreateWithBBox(parent.destination->m_ColorSpace, bounds, nullptr));
    XPixelMapPtr shape;
    if (destination && parent.shape)
        shape.reset(XPixelMap::CreateWithBBox(nullptr, bounds, nullptr));
    if (!destination || (parent.shape && !shape))
        return;
    level.mask = alpha.release();
    level.destination = destination.release();
    level.shape = parent.shape ? shape.release() : nullptr;
    level.flags = XMDrawingState::kIsolated;
    level.scissor = bounds;
}

void XMDrawingContext::PopClip() {
    if (m_Top == 0)
        return;
    XMDrawingState &parent = m_Stack[m_Top - 1];
    XMDrawingState &level = Top();
    // Only levels that own their mask composite; rectangle clips and inert levels are just popped.
    if (OwnsMap(level, parent, &XMDrawingState::mask)) {
        level.destination->PaintWithMask(parent.destination, level.mask);
        if (level.shape && parent.shape && level.shape != parent.shape)
            level.shape->PaintWithMask(parent.shape, level.mask);
    }
    PopState(&parent);
}
