#include "render/XPSRenderInternal.h"

#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "render/XPSCommonProperties.h"
#include "render/XPSRenderContext.h"
#include "render/XPSResourceScope.h"
#include "render/XPSScopeLookup.h"
#include "xml/XXMLElement.h"

#include <optional>

namespace {

struct PathProperties : XPSCommonProperties {
    const char *dataText = nullptr;
    const char *fillText = nullptr;
    const char *strokeText = nullptr;
    const XXMLElement *fillElement = nullptr;
    const XXMLElement *strokeElement = nullptr;
    const XXMLElement *dataElement = nullptr;
};

PathProperties ReadProperties(const XXMLElement &path) {
    PathProperties p;
    ReadXPSCommonAttributes(path, p);
    p.dataText = path.GetAttribute("Data");
    p.fillText = path.GetAttribute("Fill");
    p.strokeText = path.GetAttribute("Stroke");
    for (const XXMLElement *child = path.firstChild; child; child = child->nextSibling) {
        if (ReadXPSCommonPropertyElement(*child, "Path", p))
            continue;
        const std::string_view name = child->name;
        if (name == "Path.Fill")
            p.fillElement = child->firstChild;
        else if (name == "Path.Stroke")
            p.strokeElement = child->firstChild;
        else if (name == "Path.Data")
            p.dataElement = child->firstChild;
    }
    return p;
}

void DrawPath(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &path,
              std::string_view baseUri, const XMatrix &parentCtm) {
    PathProperties p = ReadProperties(path);
    if (!p.dataText && !p.dataElement)
        return;

    std::string_view fillBase = baseUri;
    std::string_view strokeBase = baseUri;
    std::string_view maskBase = baseUri;
    ApplyStaticResource(scope, p.dataText, p.dataElement);
    ApplyStaticResource(scope, p.clipText, p.clipElement);
    ApplyStaticResource(scope, p.transformText, p.transformElement);
    ApplyStaticResource(scope, p.fillText, p.fillElement, &fillBase);
    ApplyStaticResource(scope, p.strokeText, p.strokeElement, &strokeBase);
    ApplyStaticResource(scope, p.maskText, p.maskElement, &maskBase);
    const XPSPaint fill = ReadXPSPaint(p.fillText, p.fillElement, fillBase);
    const XPSPaint stroke = ReadXPSPaint(p.strokeText, p.strokeElement, strokeBase);

    // The stroke attributes matter only to a path with a stroke.
    XStrokeState strokeState;
    bool zeroThickness = false;
    if (stroke.Present())
        ParseXPSStrokeState(path, strokeState, zeroThickness);

    // A Path's transform text wins over its transform element.
    const XMatrix ctm(ReadXPSTransform(p.transformText, p.transformText ? nullptr : p.transformElement),
                      parentCtm);
    if (!IsXPSMatrixInvertible(ctm))
        return;

    const bool clipped = PushXPSClip(context, scope, ctm, p.clipText, p.clipElement);

    XPSFillRule fillRule = XPSFillRule::EvenOdd;
    std::unique_ptr<XPath> fillGeometry;
    std::unique_ptr<XPath> separateStrokeGeometry;
    if (p.dataText) {
        fillGeometry = ParseAbbreviatedGeometry(p.dataText, fillRule);
    } else {
        const XPSScopeLookup lookup(scope);
        fillGeometry = ParsePathGeometry(&lookup, *p.dataElement, XPSGeometryMode::Fill, fillRule);
        if (stroke.Present()) {
            XPSFillRule strokeRule = XPSFillRule::EvenOdd;
            separateStrokeGeometry =
                ParsePathGeometry(&lookup, *p.dataElement, XPSGeometryMode::Stroke, strokeRule);
        }
    }
    const XPath *strokeGeometry = separateStrokeGeometry ? separateStrokeGeometry.get() : fillGeometry.get();
    const bool evenOdd = fillRule != XPSFillRule::NonZero;

    const bool stroked = strokeGeometry && (stroke.brush || (stroke.HasColor() && !zeroThickness));
    XRect bounds;
    if (fillGeometry) {
        bounds = fillGeometry->GetBounds(nullptr, ctm);
        if (stroked)
            bounds = fill.Present() ? XRect::Union(strokeGeometry->GetBounds(&strokeState, ctm), bounds)
                                    : strokeGeometry->GetBounds(&strokeState, ctm);
    }
    if (fillGeometry && bounds.IsFinite()) {
        if (p.navigateUri && context.document)
            AddXPSPageLinkFromElement(*context.document, bounds, baseUri, p.navigateUri);
        if (p.name)
            AddNamedElementDestination(context, p.name, bounds);

        // The page-description devices get the mask clipped to the path's geometry.
        XPSOpacityLevel opacity = PushXPSOpacity(context, scope, ctm, bounds, maskBase, p.opacityText,
                                                 p.maskElement, !context.profile.masksEndWithPopClip);
        if (opacity.mask) {
            context.levels.BeginMask(bounds, false, nullptr, {}, XPSBrushKind(*opacity.mask));
            opacity.maskBegun = true;
            context.levels.ClipPath(*fillGeometry, nullptr, evenOdd, ctm);
            PaintXPSBrush(context, scope, ctm, bounds, maskBase, *opacity.mask, false);
            context.levels.PopClip();
            context.levels.EndMask();
        }

        XPSColor color;
        if (fill.HasColor()) {
            color = SetXPSPaintColor(context, fill);
            context.levels.FillPath(*fillGeometry, evenOdd, ctm, *context.colorSpace, XPSColorValues(context),
                                    context.colorAlpha);
        }
        if (fill.brush) {
            context.levels.ClipPath(*fillGeometry, nullptr, evenOdd, ctm);
            PaintXPSBrush(context, scope, ctm, bounds, fill.baseUri, *fill.brush, false);
            context.levels.PopClip();
        }
        if (strokeGeometry && stroke.HasColor() && !zeroThickness) {
            color = SetXPSPaintColor(context, stroke);
            context.levels.StrokePath(*strokeGeometry, strokeState, ctm, *context.colorSpace,
                                      XPSColorValues(context), context.colorAlpha);
        }
        if (strokeGeometry && stroke.brush) {
            context.levels.ClipStrokePath(*strokeGeometry, nullptr, strokeState, ctm);
            PaintXPSBrush(context, scope, ctm, bounds, stroke.baseUri, *stroke.brush, true);
            context.levels.PopClip();
        }
        PopXPSOpacity(context, opacity);
    }
    if (clipped)
        context.levels.PopClip();
}

} // namespace

void RenderXPSPath(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &path,
                   std::string_view baseUri, const XMatrix &ctm) {
    if (!context.profile.stateBrackets) {
        DrawPath(context, scope, path, baseUri, ctm);
        return;
    }
    context.levels.SaveState();
    DrawPath(context, scope, path, baseUri, ctm);
    context.levels.RestoreState();
}
