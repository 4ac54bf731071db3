#include "cg/XCGDrawingContext.h"

#include "XException.h"
#include "cairo/XCairoDrawingContext.h"
#include "cairo/XCairoImageFit.h"
#include "cairo/XCairoSupport.h"
#include "cg/XCGContext.h"
#include "cg/XCGFont.h"
#include "cg/XCGGradient.h"
#include "cg/XCGImage.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XText.h"
#include "image/XImage.h"
#include "pixmap/XPixelMap.h"
#include "shade/XShade.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace {

XCGGradientExtend GradientExtend(int32_t spread) {
    switch (spread) {
    case XShade::kSpreadPad:
        return XCGGradientExtend::Pad;
    case XShade::kSpreadRepeat:
        return XCGGradientExtend::Repeat;
    case XShade::kSpreadReflect:
        return XCGGradientExtend::Reflect;
    default:
        return XCGGradientExtend::None;
    }
}

// The device space in which the samples of `map` are read: its own, or for another space the device space
// with its component count; null when there is none.
XColorSpace *SampleSpace(const XPixelMap &map) {
    const XColorSpace *space = map.m_ColorSpace;
    switch (space->m_Kind) {
    case XColorSpace::kKindDeviceRGB:
    case XColorSpace::kKindDeviceBGR:
    case XColorSpace::kKindDeviceGray:
    case XColorSpace::kKindDeviceCMYK:
        return map.m_ColorSpace;
    default:
        break;
    }
    if (map.m_Channels != space->m_NComponents + 1)
        return nullptr;
    switch (space->m_NComponents) {
    case 1:
        return GetDeviceGray();
    case 3:
        return GetDeviceRGB();
    case 4:
        return GetDeviceCMYK();
    default:
        return nullptr;
    }
}

} // namespace

void XCGDrawingContext::PlaceText(const XText &run, int32_t mode, double height) {
    m_Context->SetFont(GetFont(run.m_Font));
    // Glyph space to page space, seen from the flipped space on both sides.
    const XMatrix flip = XMatrix::Scale(1, -1);
    m_Context->SetTextMatrix(XMatrix(XMatrix(flip, XCairoDrawingContext::GlyphMatrix(run)), flip));
    m_Context->SetFontSize(1);
    m_Context->SetTextDrawingMode(static_cast<XCGTextDrawingMode>(mode));
    std::vector<uint32_t> glyphs;
    std::vector<XPoint> positions;
    const XTextItem *items = run.GetItems();
    glyphs.reserve(static_cast<size_t>(run.GetCount()));
    positions.reserve(static_cast<size_t>(run.GetCount()));
    for (int32_t i = 0; i < run.GetCount(); ++i) {
        if (items[i].glyph < 0)
            continue;
        glyphs.push_back(static_cast<uint32_t>(items[i].glyph));
        positions.push_back(XPoint(items[i].x, height - items[i].y));
    }
    m_Context->ShowGlyphsAtPositions(glyphs, positions);
}

void XCGDrawingContext::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                                 std::span<const double> color, double alpha) {
    const std::optional<double> flip = ApplyPointsMatrix(ctm);
    if (!flip)
        return;
    SetColor(colorSpace, color, false, alpha);
    PlaceText(run, static_cast<int32_t>(XCGTextDrawingMode::Fill), *flip);
}

void XCGDrawingContext::StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                                   const XColorSpace &colorSpace, std::span<const double> color,
                                   double alpha) {
    const std::optional<double> flip = ApplyPointsMatrix(ctm);
    if (!flip)
        return;
    SetColor(colorSpace, color, true, alpha);
    SetStrokeStyle(ctm, stroke);
    PlaceText(run, static_cast<int32_t>(XCGTextDrawingMode::Stroke), *flip);
}

void XCGDrawingContext::ClipText(const XText &run, const XMatrix &ctm, int32_t) {
    SaveState();
    if (const std::optional<double> flip = ApplyPointsMatrix(ctm)) {
        PlaceText(run, static_cast<int32_t>(XCGTextDrawingMode::Clip), *flip);
        return;
    }
    m_Context->BeginPath();
    m_Context->Clip();
}

void XCGDrawingContext::ClipStrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm) {
    SaveState();
    if (const std::optional<double> flip = ApplyPointsMatrix(ctm)) {
        SetStrokeStyle(ctm, stroke);
        PlaceText(run, static_cast<int32_t>(XCGTextDrawingMode::StrokeClip), *flip);
        return;
    }
    m_Context->BeginPath();
    m_Context->Clip();
}

void XCGDrawingContext::IgnoreText(const XText &, const XMatrix &) {}

void XCGDrawingContext::FillShade(const XShade &shade, const XMatrix &ctm, int32_t, double alpha) {
    const std::optional<double> flip = shade.m_UseFunction > 0 ? ApplyPointsMatrix(ctm) : std::nullopt;
    if (!flip)
        return;
    const int32_t components = shade.ComponentCount();
    XCGGradient gradient;
    for (int32_t i = 0; i < XShade::kTableSize; ++i) {
        const double *entry = shade.m_Function[i];
        double rgb[3];
        ToDeviceRGB(shade.m_ColorSpace, std::span<const double>(entry, static_cast<size_t>(components)), rgb);
        gradient.AddStop(i / 256.0, rgb[0], rgb[1], rgb[2], UnitValue(entry[components]) * UnitValue(alpha));
    }
    const double h = *flip;
    const XPoint start(shade.m_X0, h - shade.m_Y0);
    const XPoint end(shade.m_X1, h - shade.m_Y1);
    if (shade.m_Type == XShade::kLinear)
        m_Context->DrawLinearGradient(gradient, start, end, GradientExtend(shade.m_Spread));
    else if (shade.m_Type == XShade::kRadial)
        m_Context->DrawRadialGradient(gradient, start, shade.m_R0, end, shade.m_R1,
                                      GradientExtend(shade.m_Spread));
}

void XCGDrawingContext::FillImage(XImage &image, const XMatrix &ctm, int32_t, double alpha) {
    for (double v : {ctm.a, ctm.b, ctm.c, ctm.d})
        if (!std::isfinite(v))
            return;
    const XPixelMap *map = image.GetPixmap(ImageSideInPixels(std::hypot(ctm.a, ctm.b)),
                                           ImageSideInPixels(std::hypot(ctm.c, ctm.d)));
    if (!map || !map->m_Samples || !map->m_ColorSpace)
        return;
    // The image's unit square flipped as paths are, its top at the height flipped about.
    const std::optional<double> top = ApplyPointsMatrix(ctm);
    if (!top)
        return;
    XPixelMapPtr converted;
    XPixelMapPtr fitted;
    const XPixelMap *rgb = map;
    try {
        if (map->m_ColorSpace->m_Kind != XColorSpace::kKindDeviceRGB || map->m_Channels != 4) {
            XColorSpace *samples = SampleSpace(*map);
            if (!samples)
                return;
            // The samples read in the device space of their component count.
            XPixelMapPtr view(new XPixelMap(samples, map->m_Width, map->m_Height, map->m_Samples));
            converted.reset(new XPixelMap(GetDeviceRGB(), map->m_Width, map->m_Height, nullptr));
            XPixelMap::ConvertPixelMap(*view, *converted);
            rgb = converted.get();
        }
        fitted.reset(CairoFittedPixelMap(*rgb));
    } catch (const XException &) {
        ImageLeftOut(image);
        return;
    } catch (const std::bad_alloc &) {
        ImageLeftOut(image);
        return;
    }
    if (fitted) {
        ReportReducedImage(m_ReducedImages, image.m_Name, rgb->m_Width, rgb->m_Height, fitted->m_Width,
                           fitted->m_Height);
        rgb = fitted.get();
    }
    const XCGImage pixels{rgb->m_Width, rgb->m_Height, rgb->m_Samples, int64_t{rgb->m_Width} * 4,
                          map->m_Interpolate != 0};
    // The image's first row at y = 0 of the square.
    m_Context->SaveGState();
    m_Context->SetAlpha(alpha);
    const bool drawn = m_Context->DrawImage(XRect{0, *top - 1, 1, *top}, pixels);
    m_Context->RestoreGState();
    if (!drawn)
        ImageLeftOut(image);
}
