#include "raster/XMDrawingContext.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XFont.h"
#include "font/XText.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"
#include "raster/XDrawAffine.h"
#include "raster/XGlyphPlacement.h"
#include "raster/XMDrawingSupport.h"

#include <cstdio>
#include <functional>

namespace {

using MaskSink = std::function<void(const XPixelMap &mask, int32_t x, int32_t y)>;
using OutlineSink = std::function<void(const XPath &outline)>;

// Hands every glyph of the run (ids below 0 skipped) to `onMask` as its mask placed at a device pixel, or,
// when the font gives no mask, to `onOutline` as its outline in device space. With `stroke` the masks are
// those of the stroked glyphs.
void ForEachGlyph(const XText &run, const XMatrix &ctm, const XStrokeState *stroke, const MaskSink &onMask,
                  const OutlineSink &onOutline) {
    XFont *font = run.m_Font;
    if (!font)
        return;
    const XTextItem *items = run.GetItems();
    for (int32_t i = 0; i < run.GetCount(); ++i) {
        const XTextItem &item = items[i];
        if (item.glyph < 0)
            continue;
        XGlyphPlacement placement = PlaceGlyph(run, item, ctm);
        const XPixelMapPtr mask = stroke
                                      ? font->RenderStrokedGlyph(item.glyph, placement.matrix, ctm, *stroke)
                                      : font->RenderGlyph(item.glyph, placement.matrix);
        if (mask) {
            onMask(*mask, placement.x, placement.y);
            continue;
        }
        if (const std::unique_ptr<XPath> outline = font->OutlineGlyph(item.glyph, placement.deviceMatrix))
            onOutline(*outline);
    }
}

} // namespace

void XMDrawingContext::DrawTextRun(const XText &run, const XStrokeState *stroke, const XMatrix &ctm,
                                   const XColorSpace &colorSpace, std::span<const double> color,
                                   double alpha) {
    KnockoutScope knockout(*this);
    const std::vector<uint8_t> colour =
        RasterColourBytes(colorSpace, color, alpha, *knockout.Level().destination);
    const int alphaByte = colour.back();
    ForEachGlyph(
        run, ctm, stroke,
        [&](const XPixelMap &mask, int32_t x, int32_t y) {
            const XMDrawingState &level = knockout.Level();
            if (mask.m_Channels == 1) {
                DrawGlyph(colour.data(), *level.destination, mask, x, y, level.scissor);
                if (level.shape)
                    DrawGlyph(nullptr, *level.shape, mask, x, y, level.scissor);
                return;
            }
            const XMatrix place(mask.m_Width, 0, 0, mask.m_Height, double(x) + mask.m_X,
                                double(y) + mask.m_Y);
            XPaintImage(level.destination, level.scissor, level.shape, &mask, place, alphaByte);
        },
        [&](const XPath &outline) {
            if (stroke)
                StrokePath(outline, *stroke, XMatrix(), colorSpace, color, alpha);
            else
                FillPath(outline, false, XMatrix(), colorSpace, color, alpha);
        });
}

void XMDrawingContext::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                                std::span<const double> color, double alpha) {
    DrawTextRun(run, nullptr, ctm, colorSpace, color, alpha);
}

void XMDrawingContext::StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                                  const XColorSpace &colorSpace, std::span<const double> color,
                                  double alpha) {
    DrawTextRun(run, &stroke, ctm, colorSpace, color, alpha);
}

void XMDrawingContext::AddGlyphsToMask(const XText &run, const XStrokeState *stroke, const XMatrix &ctm) {
    const int32_t index = m_Top;
    if (index == 0 || !OwnsMap(Top(), m_Stack[index - 1], &XMDrawingState::mask) ||
        HasNoPixels(Top().scissor))
        return;
    const double white[] = {1};
    ForEachGlyph(
        run, ctm, stroke,
        [&](const XPixelMap &glyph, int32_t x, int32_t y) {
            const XMDrawingState &level = m_Stack[index];
            if (glyph.m_Channels != 1)
                return;
            DrawGlyph(nullptr, *level.mask, glyph, x, y, level.scissor);
            if (OwnsMap(level, m_Stack[index - 1], &XMDrawingState::shape))
                DrawGlyph(nullptr, *level.shape, glyph, x, y, level.scissor);
        },
        [&](const XPath &outline) {
            XPixelMap *destination = m_Stack[index].destination;
            m_Stack[index].destination = m_Stack[index].mask;
            try {
                if (stroke)
                    StrokePath(outline, *stroke, XMatrix(), *GetDeviceGray(), white, 1);
                else
                    FillPath(outline, false, XMatrix(), *GetDeviceGray(), white, 1);
            } catch (...) {
                m_Stack[index].destination = destination;
                throw;
            }
            m_Stack[index].destination = destination;
        });
}

void XMDrawingContext::ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) {
    if (accumulate >= 2) {
        AddGlyphsToMask(run, nullptr, ctm);
        return;
    }
    XIntRect bounds = Top().scissor;
    if (accumulate == 0)
        bounds = XIntRect::Intersect(XRect::ToIntRect(XText::GetBounds(run, ctm)), bounds);
    PushMaskedLevel(bounds);
    AddGlyphsToMask(run, nullptr, ctm);
}

void XMDrawingContext::ClipStrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm) {
    const XIntRect bounds = XIntRect::Intersect(XRect::ToIntRect(XText::GetBounds(run, ctm)), Top().scissor);
    try {
        PushMaskedLevel(bounds);
    } catch (const XException &error) {
        std::printf("Error Code : %d", error.code);
        XMDrawingState *parent = PushState();
        MakeInert(Top(), *parent);
        return;
    }
    AddGlyphsToMask(run, &stroke, ctm);
}
