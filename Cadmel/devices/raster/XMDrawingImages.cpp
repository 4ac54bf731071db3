/*
 * Draws images and image masks, and clips through image masks. Each entry point measures the
 * image's device size from the ctm and asks the image for a map of that size. ReduceImage shrinks
 * that map when both sides get smaller on the page. The map is then painted into the level given
 * by a KnockoutScope, so drawing into a knockout level goes through a level of its own. Colour
 * maps are converted to the destination's colour space. One-channel maps are painted in a solid
 * colour or, for clipping, into a new clip level's mask.
 */
#include "raster/XMDrawingContext.h"

#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "geometry/XRect.h"
#include "image/XImage.h"
#include "pixmap/ScalePixmapCached.h"
#include "pixmap/XPixelMap.h"
#include "raster/XDrawAffine.h"
#include "raster/XMDrawingSupport.h"

#include <algorithm>
#include <cmath>

namespace {

// Device pixels of one side of the unit square under the ctm, truncated.
int32_t DeviceSide(double x, double y) {
    // Length of a ctm column: (3, 4) gives 5. Zero and NaN give 0, and very long sides stop at the
    // int32 maximum.
    const double side = std::sqrt(x * x + y * y);
    if (!(side > 0))
        return 0;
    return static_cast<int32_t>(std::min(side, 2147483647.0));
}

// A copy of `map` converted into `colorSpace`.
XPixelMapPtr Converted(const XPixelMap &map, XColorSpace *colorSpace) {
    XPixelMapPtr converted(new XPixelMap(colorSpace, map.GetBounds(), nullptr));
    XPixelMap::ConvertPixelMap(map, *converted);
    return converted;
}

} // namespace

const XPixelMap *XMDrawingContext::ReduceImage(XImage &image, const XPixelMap &map, XMatrix &matrix,
                                               int32_t dw, int32_t dh, bool gridFit, const XIntRect &clip,
                                               XPixelMapPtr &reduced) {
    // Reduction happens only when both sides shrink: a 100 x 80 image drawn at 50 x 40 is reduced,
    // but one drawn at 50 x 120 is not.
    if (!(dw < image.m_Width && dh < image.m_Height))
        return &map;
    reduced.reset(XPixelMap::ScaleToMatrix(&map, matrix, dw, dh, gridFit ? 1 : 0, &clip));
    // When the matrix-based scale gives no map, a scale with cached weights to at least 1 x 1 is
    // tried. The image's own map is kept when both fail.
    if (!reduced)
        reduced.reset(ScalePixmapCached(&map, nullptr, m_HorizontalCache.get(), m_VerticalCache.get(),
                                        map.m_X, map.m_Y, std::max(dw, 1), std::max(dh, 1)));
    return reduced ? reduced.get() : &map;
}

void XMDrawingContext::FillImage(XImage &image, const XMatrix &ctm, int32_t, double alpha) {
    XPixelMap *destination = Top().destination;
    XColorSpace *space = destination->m_ColorSpace;
    if (!space || image.m_Width <= 0 || image.m_Height <= 0)
        return;
    const XIntRect clip = XIntRect::Intersect(destination->GetBounds(), Top().scissor);
    const int32_t dw = DeviceSide(ctm.a, ctm.b), dh = DeviceSide(ctm.c, ctm.d);
    const XPixelMap *map = image.GetPixmap(dw, dh);
    // Maps without colour (alpha only) are drawn by FillImageMask.
    if (!map || !map->m_ColorSpace)
        return;
    // Opened after the early returns, so no knockout level is pushed when nothing is drawn.
    KnockoutScope knockout(*this);
    XPixelMapPtr converted, reduced;
    // A device-gray map is left as it is until after reduction; other maps in a different space
    // are converted first.
    if (map->m_ColorSpace != space && map->m_ColorSpace != GetDeviceGray()) {
        converted = Converted(*map, space);
        map = converted.get();
    }
    XMatrix matrix = ctm;
    // Pixel grid fitting is used only for opaque drawing.
    map = ReduceImage(image, *map, matrix, dw, dh, alpha == 1, clip, reduced);
    // Gray maps onto RGB or BGR destinations reach XPaintImage unconverted. Any other map still
    // not in the destination's space is converted after reduction.
    const bool grayOnFourChannels =
        map->m_ColorSpace == GetDeviceGray() && (space == GetDeviceRGB() || space == GetDeviceBGR());
    if (map->m_ColorSpace != space && !grayOnFourChannels) {
        XPixelMapPtr again = Converted(*map, space);
        converted = std::move(again);
        map = converted.get();
    }
    const XMDrawingState &level = knockout.Level();
    // The opacity byte is truncated: 0.5 gives 127.
    XPaintImage(level.destination, level.scissor, level.shape, map, matrix, static_cast<int>(alpha * 255));
}

void XMDrawingContext::FillImageMask(XImage &image, const XMatrix &ctm, const XColorSpace &colorSpace,
                                     std::span<const double> color, double alpha) {
    XPixelMap *destination = Top().destination;
    if (image.m_Width <= 0 || image.m_Height <= 0)
        return;
    const XIntRect clip = XIntRect::Intersect(destination->GetBounds(), Top().scissor);
    const int32_t dw = DeviceSide(ctm.a, ctm.b), dh = DeviceSide(ctm.c, ctm.d);
    const XPixelMap *map = image.GetPixmap(dw, dh);
    if (!map)
        return;
    KnockoutScope knockout(*this);
    XPixelMapPtr reduced;
    XMatrix matrix = ctm;
    map = ReduceImage(image, *map, matrix, dw, dh, true, clip, reduced);
    const XMDrawingState &level = knockout.Level();
    // The destination's samples, with the alpha byte last.
    const std::vector<uint8_t> colour = RasterColourBytes(colorSpace, color, alpha, *level.destination);
    XPaintImageWithColor(level.destination, level.scissor, level.shape, map, matrix, colour.data());
}

void XMDrawingContext::ClipImageMask(XImage &image, const XRect &scissor, const XMatrix &ctm) {
    // An empty image pushes a level with no mask and an empty scissor, so nothing draws until
    // PopClip pops it.
    if (image.m_Width <= 0 || image.m_Height <= 0) {
        PushState();
        Top().mask = nullptr;
        Top().scissor = XIntRect::Empty();
        return;
    }
    // The unit square under the ctm, narrowed by the current scissor and by the given one.
    const XIntRect bounds = XIntRect::Intersect(
        XIntRect::Intersect(XRect::ToIntRect(XRect::Transform(ctm, {0, 0, 1, 1})), Top().scissor),
        XRect::ToIntRect(scissor));
    XMDrawingState &level = PushMaskedLevel(bounds);
    const int32_t dw = DeviceSide(ctm.a, ctm.b), dh = DeviceSide(ctm.c, ctm.d);
    const XPixelMap *map = image.GetPixmap(dw, dh);
    // With no map or no pixels, the level keeps its cleared mask, which hides everything drawn
    // inside it.
    if (!map || HasNoPixels(bounds))
        return;
    XPixelMapPtr reduced;
    XMatrix matrix = ctm;
    try {
        map = ReduceImage(image, *map, matrix, dw, dh, true, bounds, reduced);
    } catch (...) {
        // The pushed level is popped before rethrowing, so the stack is left as it was before the
        // call.
        PopState(&m_Stack[m_Top - 1]);
        throw;
    }
    // Coverage is painted into the new level's mask at full strength.
    XPaintImage(level.mask, level.scissor, m_Stack[m_Top - 1].shape, map, matrix, 255);
}
