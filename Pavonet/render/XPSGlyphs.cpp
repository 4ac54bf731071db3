#include "render/XPSRenderInternal.h"

#include "geometry/XRect.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSCommonProperties.h"
#include "render/XPSGlyphRun.h"
#include "render/XPSRenderContext.h"
#include "render/XPSResourceScope.h"
#include "xml/XXMLElement.h"

#include <cstring>

namespace {

struct GlyphsProperties : XPSCommonProperties {
    const char *bidiLevel = nullptr;
    const char *fillText = nullptr;
    const char *emSize = nullptr;
    const char *fontUri = nullptr;
    const char *originX = nullptr;
    const char *originY = nullptr;
    const char *isSideways = nullptr;
    const char *indices = nullptr;
    const char *unicodeString = nullptr;
    const char *styleSimulations = nullptr;
    const XXMLElement *fillElement = nullptr;
};

GlyphsProperties ReadProperties(const XXMLElement &glyphs) {
    GlyphsProperties p;
    ReadXPSCommonAttributes(glyphs, p);
    p.bidiLevel = glyphs.GetAttribute("BidiLevel");
    p.fillText = glyphs.GetAttribute("Fill");
    p.emSize = glyphs.GetAttribute("FontRenderingEmSize");
    p.fontUri = glyphs.GetAttribute("FontUri");
    p.originX = glyphs.GetAttribute("OriginX");
    p.originY = glyphs.GetAttribute("OriginY");
    p.isSideways = glyphs.GetAttribute("IsSideways");
    p.indices = glyphs.GetAttribute("Indices");
    p.unicodeString = glyphs.GetAttribute("UnicodeString");
    p.styleSimulations = glyphs.GetAttribute("StyleSimulations");
    for (const XXMLElement *child = glyphs.firstChild; child; child = child->nextSibling) {
        if (ReadXPSCommonPropertyElement(*child, "Glyphs", p))
            continue;
        if (std::string_view(child->name) == "Glyphs.Fill")
            p.fillElement = child->firstChild;
    }
    return p;
}

void FillRun(XPSRenderContext &context, const XPSResourceScope *scope, const GlyphsProperties &p,
             std::string_view fillBase, const XText &run, const XMatrix &ctm, const XRect &bounds) {
    const XPSPaint fill = ReadXPSPaint(p.fillText, p.fillElement, fillBase);
    if (fill.HasColor()) {
        const XPSColor color = SetXPSPaintColor(context, fill);
        context.levels.FillText(run, ctm, *context.colorSpace, XPSColorValues(context), context.colorAlpha);
    }
    if (fill.brush) {
        context.levels.ClipText(run, ctm, XDeviceLevels::TextClip::Single);
        PaintXPSBrush(context, scope, ctm, bounds, fill.baseUri, *fill.brush, false);
        context.levels.PopClip();
    }
}

void DrawGlyphs(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &glyphs,
                std::string_view baseUri, const XMatrix &parentCtm) {
    GlyphsProperties p = ReadProperties(glyphs);
    std::string_view fillBase = baseUri;
    std::string_view maskBase = baseUri;
    ApplyStaticResource(scope, p.transformText, p.transformElement);
    ApplyStaticResource(scope, p.clipText, p.clipElement);
    ApplyStaticResource(scope, p.fillText, p.fillElement, &fillBase);
    ApplyStaticResource(scope, p.maskText, p.maskElement, &maskBase);
    if (!p.emSize || !p.fontUri || !p.originX || !p.originY || (!p.indices && !p.unicodeString))
        return;

    const XFontPtr font = GetXPSGlyphsFont(context, baseUri, p.fontUri, p.styleSimulations);
    if (!font)
        return;

    const XMatrix ctm(ReadXPSTransform(p.transformText, p.transformElement), parentCtm);
    const double emSize = ParseXPSDouble(p.emSize);
    if (!IsXPSMatrixInvertible(ctm) || !IsXPSMatrixInvertible(XMatrix(XMatrix::Scale(emSize, emSize), ctm)))
        return;

    const bool clipped = PushXPSClip(context, scope, ctm, p.clipText, p.clipElement);

    const bool sideways = p.isSideways && std::strcmp(p.isSideways, "true") == 0;
    const int64_t bidiLevel =
        p.bidiLevel ? ReadXPSInteger(p.bidiLevel, p.bidiLevel + std::strlen(p.bidiLevel)) : 0;
    const XPSGlyphRun run =
        BuildXPSGlyphRun(*font, sideways, bidiLevel, p.indices, emSize, ParseXPSDouble(p.originX),
                         ParseXPSDouble(p.originY), p.unicodeString, context.profile.flippedGlyphMatrix);
    const bool flipped = context.profile.flippedGlyphMatrix;
    const XRect bounds = GetXPSGlyphRunBounds(*run, ctm, flipped);
    if (bounds.IsFinite()) {
        const bool linked = p.navigateUri && context.document;
        const XRect area = linked || p.name ? GetXPSGlyphRunArea(*run, ctm, flipped) : bounds;
        if (linked)
            AddXPSPageLinkFromElement(*context.document, area, baseUri, p.navigateUri);
        if (p.name)
            AddNamedElementDestination(context, p.name, area);
        const XPSOpacityLevel opacity =
            PushXPSOpacity(context, scope, ctm, bounds, maskBase, p.opacityText, p.maskElement, false);
        FillRun(context, scope, p, fillBase, *run, ctm, bounds);
        PopXPSOpacity(context, opacity);
    }
    if (clipped)
        context.levels.PopClip();
}

} // namespace

void RenderXPSGlyphs(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &glyphs,
                     std::string_view baseUri, const XMatrix &ctm) {
    if (!context.profile.stateBrackets) {
        DrawGlyphs(context, scope, glyphs, baseUri, ctm);
        return;
    }
    context.levels.SaveState();
    DrawGlyphs(context, scope, glyphs, baseUri, ctm);
    context.levels.RestoreState();
}
