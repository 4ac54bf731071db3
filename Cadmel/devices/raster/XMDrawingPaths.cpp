#include "raster/XMDrawingContext.h"

#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "pixmap/XPixelMap.h"
#include "raster/XClippingsContext.h"
#include "raster/XMDrawingSupport.h"
#include "raster/XStroker.h"

#include <algorithm>
#include <functional>

namespace {

using Flatten = std::function<void(XClippingsContext &)>;

// Flattens into a fresh edge list clipped to `scissor` and returns the pixels the edges touch inside it.
XIntRect FlattenEdges(XClippingsContext &clippings, const XIntRect &scissor, const Flatten &flatten) {
    clippings.Reset(scissor);
    flatten(clippings);
    clippings.SortEdges();
    return XIntRect::Intersect(clippings.GetBounds(), scissor);
}

// Pixels inside the two vertical edges of a rectangle, a partly covered pixel counting as inside. (The
// edge bounds reach one pixel further on the right and at the bottom when a side lies on a pixel edge.)
XIntRect RectanglePixels(const XClippingsContext &clippings) {
    const XAntiAliasingSettings &settings = *DefaultAntiAliasingSettings();
    const XEdge &first = clippings.GetEdge(0), &second = clippings.GetEdge(1);
    const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const auto ceilDiv = [&](int64_t a, int64_t b) { return -floorDiv(-a, b); };
    const int64_t left = std::min(first.x, second.x), right = std::max(first.x, second.x);
    return {static_cast<int32_t>(floorDiv(left, settings.h)),
            static_cast<int32_t>(floorDiv(first.top, settings.v)),
            static_cast<int32_t>(ceilDiv(right, settings.h)),
            static_cast<int32_t>(ceilDiv(int64_t{first.top} + first.height, settings.v))};
}

Flatten FillFlattening(const XPath &path, const XMatrix &ctm) {
    return [&path, &ctm](XClippingsContext &clippings) {
        FlattenFillPath(path, clippings, ctm, RasterFlatness(ctm));
    };
}

Flatten StrokeFlattening(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm) {
    return [&path, &stroke, &ctm](XClippingsContext &clippings) {
        const double width = RasterLineWidth(stroke, ctm);
        if (stroke.m_DashCount >= 1)
            FlattenDashedStrokePath(path, clippings, stroke, ctm, RasterFlatness(ctm), width);
        else
            FlattenStrokePath(path, clippings, stroke, ctm, RasterFlatness(ctm), width);
    };
}

// Pushes a clip level over the edges of `flatten`. With `rectangleTest`, edges forming an axis-aligned
// rectangle only narrow the scissor.
void PushClip(XMDrawingContext &device, const Flatten &flatten, const XIntRect *scissorRect, bool evenOdd,
              bool rectangleTest) {
    XClippingsContext &clippings = *device.m_Clippings;
    XIntRect bounds = FlattenEdges(clippings, device.Top().scissor, flatten);
    if (scissorRect)
        bounds = XIntRect::Intersect(bounds, *scissorRect);
    const bool rectangle = !HasNoPixels(bounds) && rectangleTest && clippings.IsRectangle();
    if (rectangle)
        bounds = XIntRect::Intersect(bounds, RectanglePixels(clippings));
    if (HasNoPixels(bounds) || rectangle) {
        device.PushState();
        XMDrawingState &level = device.Top();
        level.mask = nullptr;
        level.scissor = HasNoPixels(bounds) ? XIntRect::Empty() : bounds;
        return;
    }
    XMDrawingState &level = device.PushMaskedLevel(bounds);
    clippings.ScanConvert(evenOdd, bounds, *level.mask, nullptr);
}

// Paints the area of `flatten` in `colour` into the top level (through a knockout level when it has
// one), and into its shape map the colour's alpha byte (`shapeFromAlpha`) or 255.
void PaintEdges(XMDrawingContext &device, const Flatten &flatten, bool evenOdd, const XColorSpace &colorSpace,
                std::span<const double> color, double alpha, bool shapeFromAlpha) {
    XClippingsContext &clippings = *device.m_Clippings;
    const XIntRect scissor = device.Top().scissor;
    const XIntRect bounds = FlattenEdges(clippings, scissor, flatten);
    if (HasNoPixels(bounds))
        return;
    XMDrawingContext::KnockoutScope knockout(device);
    const XMDrawingState &level = knockout.Level();
    const std::vector<uint8_t> colour = RasterColourBytes(colorSpace, color, alpha, *level.destination);
    clippings.ScanConvert(evenOdd, bounds, *level.destination, colour.data());
    if (level.shape) {
        const uint8_t shapeValue = shapeFromAlpha ? colour.back() : 255;
        FlattenEdges(clippings, scissor, flatten);
        clippings.ScanConvert(evenOdd, bounds, *level.shape, &shapeValue);
    }
}

} // namespace

void XMDrawingContext::ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm) {
    XIntRect rect;
    if (scissor)
        rect = XRect::ToIntRect(*scissor);
    PushClip(*this, FillFlattening(path, ctm), scissor ? &rect : nullptr, evenOdd, true);
}

void XMDrawingContext::ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                                      const XMatrix &ctm) {
    XIntRect rect;
    if (scissor)
        rect = XRect::RoundToIntRect(*scissor);
    PushClip(*this, StrokeFlattening(path, stroke, ctm), scissor ? &rect : nullptr, false, false);
}

void XMDrawingContext::FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm,
                                const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
    PaintEdges(*this, FillFlattening(path, ctm), evenOdd, colorSpace, color, alpha, true);
}

void XMDrawingContext::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                  const XColorSpace &colorSpace, std::span<const double> color,
                                  double alpha) {
    PaintEdges(*this, StrokeFlattening(path, stroke, ctm), false, colorSpace, color, alpha, false);
}
