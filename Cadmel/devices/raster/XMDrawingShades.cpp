/*
 * Fills the page area of a shading, clipped to the scissor and to the destination, into the
 * current level. Opacity below 1 goes through layer maps over that area, which are composited
 * afterwards at the opacity byte. The shape map, when present, is marked fully covered over the
 * area.
 */
#include "raster/XMDrawingContext.h"

#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"
#include "raster/XMDrawingSupport.h"
#include "raster/XSpanCompositors.h"
#include "shade/XShade.h"

#include <span>
#include <vector>

namespace {

// Sets every pixel of `area` (inside `map`) to the opaque colour `colour`.
void FillArea(XPixelMap &map, const XIntRect &area, const std::vector<uint8_t> &colour) {
    // Each row of the area gets the colour written into all of its pixels.
    for (int32_t y = area.y1; y < area.y2; ++y)
        PaintSolidColor(map.PixelAt(area.x1, y), map.m_Channels, area.x2 - area.x1, colour.data());
}

} // namespace

void XMDrawingContext::FillShade(const XShade &shade, const XMatrix &ctm, int32_t, double alpha) {
    XPixelMap *destination = Top().destination;
    XIntRect area = XIntRect::Intersect(
        XIntRect::Intersect(XRect::ToIntRect(shade.Bounds(ctm)), Top().scissor), destination->GetBounds());
    if (HasNoPixels(area) || !destination->m_ColorSpace)
        return;
    KnockoutScope knockout(*this);
    const XMDrawingState &level = knockout.Level();
    XPixelMapPtr layer, layerShape;
    XPixelMap *target = level.destination;
    XPixelMap *shape = level.shape;
    if (alpha < 1) {
        layer.reset(NewLevelMap(level.destination->m_ColorSpace, area));
        target = layer.get();
        if (level.shape) {
            layerShape.reset(NewLevelMap(nullptr, area));
            shape = layerShape.get();
        }
    }
    // The background colour is filled opaque under the shading.
    if (shade.m_UseBackground && shade.m_ColorSpace) {
        const std::span<const double> background(shade.m_Background, XShade::kMaxComponents);
        FillArea(*target, area, RasterColourBytes(*shade.m_ColorSpace, background, 1, *target));
        if (shape) {
            XIntRect rect = area;
            shape->ClearRectWithValue(255, rect);
        }
    }
    shade.Paint(ctm, *target, area);
    // The whole area counts as covered in the shape map, whatever the shading painted.
    if (shape) {
        XIntRect rect = area;
        shape->ClearRectWithValue(255, rect);
    }
    if (alpha < 1) {
        // Truncated: alpha 0.4 gives 102.
        const int alphaByte = static_cast<int>(alpha * 255);
        layer->Paint(level.destination, alphaByte);
        if (layerShape)
            layerShape->Paint(level.shape, alphaByte);
    }
}
