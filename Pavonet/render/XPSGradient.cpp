#include "render/XPSRenderInternal.h"

#include "XAssert.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "draw/XDrawingContext.h"
#include "geometry/XPoint.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSColor.h"
#include "render/XPSRenderContext.h"
#include "render/XPSResourceScope.h"
#include "shade/BuildShadeColorTable.h"
#include "shade/XShade.h"
#include "xml/XXMLElement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The smallest radius a radial gradient is drawn with (single precision).
constexpr double kMinRadius = 0.01f;

XPSGradientStop Interpolate(const XPSGradientStop &a, const XPSGradientStop &b, double offset) {
    const double t = (offset - a.offset) / (b.offset - a.offset);
    XPSGradientStop stop;
    stop.offset = offset;
    stop.red = a.red + (b.red - a.red) * t;
    stop.green = a.green + (b.green - a.green) * t;
    stop.blue = a.blue + (b.blue - a.blue) * t;
    stop.alpha = a.alpha + (b.alpha - a.alpha) * t;
    return stop;
}

// Brings sorted stops to offsets 0..1; returns the new count.
int32_t NormaliseStops(std::span<XPSGradientStop> stops, int32_t count) {
    int32_t lastBelow = -1;
    for (int32_t i = 0; i < count; ++i)
        if (stops[size_t(i)].offset < 0)
            lastBelow = i;
    if (lastBelow > 0) {
        std::copy(stops.begin() + lastBelow, stops.begin() + count, stops.begin());
        count -= lastBelow;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (stops[size_t(i)].offset > 1) {
            count = i + 1;
            break;
        }
    }

    if (count == 1) {
        stops[0].offset = 0;
        stops[1] = stops[0];
        stops[1].offset = 1;
        return 2;
    }
    if (stops[0].offset < 0)
        stops[0] = Interpolate(stops[0], stops[1], 0);
    if (stops[size_t(count - 1)].offset > 1)
        stops[size_t(count - 1)] = Interpolate(stops[size_t(count - 2)], stops[size_t(count - 1)], 1);
    if (stops[0].offset > 0) {
        std::copy_backward(stops.begin(), stops.begin() + count, stops.begin() + count + 1);
        stops[0].offset = 0;
        ++count;
    }
    if (stops[size_t(count - 1)].offset < 1) {
        stops[size_t(count)] = stops[size_t(count - 1)];
        ++count;
    }
    stops[size_t(count - 1)].offset = 1;
    return count;
}

int32_t ReadSpreadMethod(const char *text) {
    const std::string_view spread = text ? text : "";
    if (spread == "Repeat")
        return XShade::kSpreadRepeat;
    if (spread == "Reflect")
        return XShade::kSpreadReflect;
    return XShade::kSpreadPad;
}

// Segments drawn at most for one expanded "Repeat" or "Reflect" gradient; one needing more draws nothing.
constexpr int64_t kMaxExpandedShades = 4096;

// A shade of the stops. `expanded` shades (the raster profile's) carry the colour table only and, unless
// padded, no extension.
std::unique_ptr<XShade> MakeShade(int32_t type, int32_t spread, std::span<const XPSGradientStop> stops,
                                  bool expanded = false) {
    auto shade = std::make_unique<XShade>();
    shade->m_Type = type;
    shade->m_ColorSpace = GetDeviceRGB();
    shade->m_ColorSpace->Retain();
    shade->m_BBox = XRect::Infinite();
    shade->m_Spread = spread;
    const bool extend = !expanded || spread == XShade::kSpreadPad;
    shade->m_ExtendStart = extend ? 1 : 0;
    shade->m_ExtendEnd = extend ? 1 : 0;
    std::vector<double> values;
    values.reserve(stops.size() * 5);
    for (const XPSGradientStop &stop : stops)
        values.insert(values.end(), {stop.offset, stop.red, stop.green, stop.blue, stop.alpha});
    if (!expanded)
        shade->SetStops(values.data(), int32_t(stops.size()));
    BuildShadeColorTable(*shade, values.data(), int32_t(stops.size()));
    return shade;
}

// The corners of `r` mapped by `m`.
std::array<XPoint, 4> Corners(const XRect &r, const XMatrix &m) {
    std::array<XPoint, 4> corners{XPoint(r.x1, r.y1), XPoint(r.x2, r.y1), XPoint(r.x2, r.y2),
                                  XPoint(r.x1, r.y2)};
    for (XPoint &corner : corners)
        corner.Transform(m);
    return corners;
}

// Draws `shade` once per segment k of [first, last) (in steps of `step`), `place` setting its geometry.
template <typename Place>
void DrawSegments(XPSRenderContext &context, XShade &shade, const XMatrix &ctm, bool stroke, double first,
                  double last, double step, const Place &place) {
    if (!std::isfinite(first) || !std::isfinite(last) || (last - first) / step > kMaxExpandedShades)
        return;
    for (double k = first; k < last; k += step) {
        place(k);
        context.levels.FillShade(shade, ctm, stroke, context.Opacity());
    }
}

// A linear "Repeat" or "Reflect" gradient as shades side by side over the bounds, none extended.
void PaintExpandedLinear(XPSRenderContext &context, const XRect &bounds, const XMatrix &brushCtm,
                         int32_t spread, std::span<const XPSGradientStop> stops, double x0, double y0,
                         double x1, double y1, bool stroke) {
    XPoint start(x0, y0), end(x1, y1);
    start.Transform(brushCtm);
    end.Transform(brushCtm);
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = dx * dx + dy * dy;
    if (!(length > 0) || !std::isfinite(length))
        return;
    double least = INFINITY, greatest = -INFINITY;
    for (const XPoint &corner : Corners(bounds, XMatrix())) {
        const double t = ((corner.x - start.x) * dx + (corner.y - start.y) * dy) / length;
        least = std::min(least, std::floor(t));
        greatest = std::max(greatest, std::ceil(t));
    }
    const std::unique_ptr<XShade> shade = MakeShade(XShade::kLinear, spread, stops, true);
    const double ax = x1 - x0, ay = y1 - y0;
    if (spread == XShade::kSpreadRepeat) {
        DrawSegments(context, *shade, brushCtm, stroke, least, greatest, 1, [&](double k) {
            shade->SetGeometry(x0 + k * ax, y0 + k * ay, 0, x1 + k * ax, y1 + k * ay, 0);
        });
        return;
    }
    // Segment k forward, segment k + 1 backward.
    DrawSegments(context, *shade, brushCtm, stroke, 2 * std::floor(least / 2), greatest, 2, [&](double k) {
        shade->SetGeometry(x0 + k * ax, y0 + k * ay, 0, x1 + k * ax, y1 + k * ay, 0);
        context.levels.FillShade(*shade, brushCtm, stroke, context.Opacity());
        shade->SetGeometry(x0 + (k + 2) * ax, y0 + (k + 2) * ay, 0, x0 + (k + 1) * ax, y0 + (k + 1) * ay, 0);
    });
}

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

void ReadPoint(const XXMLElement &brush, std::string_view name, double &x, double &y) {
    if (const char *text = brush.GetAttribute(name))
        ParseXPSPointPair(text, x, y);
}

void PaintLinear(XPSRenderContext &context, const XXMLElement &brush, const XRect &bounds,
                 const XMatrix &brushCtm, int32_t spread, std::span<const XPSGradientStop> stops,
                 bool stroke) {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    ReadPoint(brush, "StartPoint", x0, y0);
    ReadPoint(brush, "EndPoint", x1, y1);
    const bool expanded = context.profile.expandedGradients;
    if (expanded && spread != XShade::kSpreadPad) {
        PaintExpandedLinear(context, bounds, brushCtm, spread, stops, x0, y0, x1, y1, stroke);
        return;
    }
    const std::unique_ptr<XShade> shade = MakeShade(XShade::kLinear, spread, stops, expanded);
    shade->SetGeometry(x0, y0, 0, x1, y1, 0);
    context.levels.FillShade(*shade, brushCtm, stroke, context.Opacity());
}

// The radial geometry and its matrix: the ellipse made a circle of radius RadiusX by scaling y.
struct RadialGeometry {
    double originX = 0, originY = 0, centerX = 1, centerY = 1, radius = 1;
    XMatrix ctm;
};

bool ReadRadialGeometry(const XXMLElement &brush, const XMatrix &brushCtm, RadialGeometry &g) {
    ReadPoint(brush, "Center", g.centerX, g.centerY);
    ReadPoint(brush, "GradientOrigin", g.originX, g.originY);
    double radiusX = 1, radiusY = 1;
    if (const char *text = brush.GetAttribute("RadiusX"))
        radiusX = ParseXPSDouble(text);
    if (const char *text = brush.GetAttribute("RadiusY"))
        radiusY = ParseXPSDouble(text);
    radiusX = std::max(radiusX, kMinRadius);
    radiusY = std::max(radiusY, kMinRadius);
    const double toCircle = radiusX / radiusY;
    g.ctm = XMatrix(XMatrix::Scale(1, radiusY / radiusX), brushCtm);
    g.centerY *= toCircle;
    g.originY *= toCircle;
    g.radius = radiusX;
    return AllFinite({g.originX, g.originY, g.centerX, g.centerY, g.radius}) && IsXPSMatrixInvertible(g.ctm);
}

// A radial "Repeat" or "Reflect" gradient as rings from the outermost in, none extended.
void PaintExpandedRadial(XPSRenderContext &context, const XRect &bounds, const RadialGeometry &g,
                         int32_t spread, std::span<const XPSGradientStop> stops, bool stroke) {
    double n = 1;
    for (const XPoint &corner : Corners(bounds, XMatrix::Invert(g.ctm)))
        n = std::max(n, std::ceil(std::hypot(corner.x - g.originX, corner.y - g.originY) / g.radius));
    const std::unique_ptr<XShade> shade = MakeShade(XShade::kRadial, spread, stops, true);
    const double r = g.radius;
    if (spread == XShade::kSpreadRepeat) {
        // Ring k = n - 1 - i, outermost first.
        DrawSegments(context, *shade, g.ctm, stroke, 0, n, 1, [&](double i) {
            const double k = n - 1 - i;
            shade->SetGeometry(g.originX, g.originY, k * r, g.centerX, g.centerY, (k + 1) * r);
        });
        return;
    }
    n = 2 * std::ceil(n / 2);
    DrawSegments(context, *shade, g.ctm, stroke, 2, n + 1, 2, [&](double i) {
        const double j = n - i;
        shade->SetGeometry(g.originX, g.originY, j * r, g.centerX, g.centerY, (j + 1) * r);
        context.levels.FillShade(*shade, g.ctm, stroke, context.Opacity());
        shade->SetGeometry(g.originX, g.originY, (j + 2) * r, g.centerX, g.centerY, (j + 1) * r);
    });
}

void PaintRadial(XPSRenderContext &context, const XRect &bounds, const RadialGeometry &g, int32_t spread,
                 std::span<const XPSGradientStop> stops, bool stroke) {
    const bool expanded = context.profile.expandedGradients;
    if (expanded && spread != XShade::kSpreadPad) {
        PaintExpandedRadial(context, bounds, g, spread, stops, stroke);
        return;
    }
    const std::unique_ptr<XShade> shade = MakeShade(XShade::kRadial, spread, stops, expanded);
    shade->SetGeometry(g.originX, g.originY, 0, g.centerX, g.centerY, g.radius);
    context.levels.FillShade(*shade, g.ctm, stroke, context.Opacity());
}

} // namespace

int32_t ParseGradientStops(XPSRenderContext &context, std::string_view baseUri, const XXMLElement *firstStop,
                           std::span<XPSGradientStop> stops) {
    XASSERT(stops.size() >= 2);
    const size_t limit = stops.size() - 2;
    int32_t count = 0;
    for (const XXMLElement *element = firstStop; element && size_t(count) < limit;
         element = element->nextSibling) {
        if (element->name != "GradientStop")
            continue;
        const char *offset = element->GetAttribute("Offset");
        const char *colorText = element->GetAttribute("Color");
        if (!offset || !colorText)
            continue;
        const XPSColor color = ParseXPSColor(context, baseUri, colorText);
        double rgb[3];
        XPSColorToRGB(color, rgb);
        stops[size_t(count++)] = {ParseXPSDouble(offset), rgb[0], rgb[1], rgb[2], color.alpha};
    }
    if (count == 0) {
        stops[0] = {0, 0, 0, 0, 1};
        stops[1] = {1, 1, 1, 1, 1};
        return 2;
    }
    std::stable_sort(stops.begin(), stops.begin() + count,
                     [](const XPSGradientStop &a, const XPSGradientStop &b) { return a.offset < b.offset; });
    return NormaliseStops(stops, count);
}

void PaintGradientBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                        const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool radial,
                        bool stroke) {
    const char *opacityText = brush.GetAttribute("Opacity");
    const char *transformText = brush.GetAttribute("Transform");
    const XXMLElement *transformElement = nullptr;
    const XXMLElement *stopsElement = nullptr;
    for (const XXMLElement *child = brush.firstChild; child; child = child->nextSibling) {
        const std::string_view name = child->name;
        if (!transformElement &&
            (name == "LinearGradientBrush.Transform" || name == "RadialGradientBrush.Transform"))
            transformElement = child->firstChild;
        else if (!stopsElement &&
                 (name == "LinearGradientBrush.GradientStops" || name == "RadialGradientBrush.GradientStops"))
            stopsElement = child;
    }
    ApplyStaticResource(scope, transformText, transformElement);

    const XMatrix brushCtm(ReadXPSTransform(transformText, transformElement), ctm);
    if (!stopsElement || !IsXPSMatrixInvertible(brushCtm))
        return;

    std::array<XPSGradientStop, kXPSGradientStopCapacity> stops;
    const int32_t count = ParseGradientStops(context, baseUri, stopsElement->firstChild, stops);
    const std::span<const XPSGradientStop> used(stops.data(), size_t(count));
    const int32_t spread = ReadSpreadMethod(brush.GetAttribute("SpreadMethod"));

    RadialGeometry geometry;
    if (radial && !ReadRadialGeometry(brush, brushCtm, geometry))
        return;

    const XPSOpacityLevel opacity =
        PushXPSOpacity(context, scope, ctm, bounds, baseUri, opacityText, nullptr, false);
    if (radial)
        PaintRadial(context, bounds, geometry, spread, used, stroke);
    else
        PaintLinear(context, brush, bounds, brushCtm, spread, used, stroke);
    PopXPSOpacity(context, opacity);
}
