/*
 * Paints ImageBrush and VisualBrush content as a tile brush. PaintTileBrush reads the brush's
 * transform, viewbox and viewport. When the profile asks for explicit cells, it hands the work to
 * PaintTileCells. Otherwise it builds a matrix from viewbox to viewport and draws one cell between
 * BeginTile and EndTile, which the device repeats. In the flip modes a cell holds the content once
 * plus its mirrored copies, so a FlipX cell is twice the viewbox width. Visual content is drawn
 * through RenderXPSElement under a budget counted in context.visualBrushElements. Each path pushes
 * the brush opacity before drawing and pops it afterwards.
 */
#include "render/XPSRenderInternal.h"

#include "document/XPSDocument.h"
#include "document/XPSPage.h"
#include "draw/XDrawingContext.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "image/XXPSImage.h"
#include "package/XPSPackageInternal.h"
#include "pixmap/XPixelMap.h"
#include "render/XPSRenderContext.h"
#include "render/XPSRenderProfile.h"
#include "render/XPSResourceScope.h"
#include "xml/XXMLElement.h"

#include <algorithm>
#include <cmath>

namespace {

// Viewboxes and viewports narrower or lower than this paint nothing (single precision).
constexpr double kMinBoxSize = 0.01f;
// How far an image must reach past the viewbox to count as larger than it (single precision).
constexpr double kCoverTolerance = 0.1f;

// A viewbox or viewport as written is usable when at least kMinBoxSize wide and high.
bool IsUsableBox(const XRect &r) {
    // Example: a viewbox of "0,0,0.005,1" is 0.005 wide, below kMinBoxSize, so the brush paints
    // nothing.
    return r.HasFiniteSize() && r.Width() >= kMinBoxSize && r.Height() >= kMinBoxSize;
}

// The value of "TileMode".
XTileMode ReadTileMode(const char *text) {
    // Absent or unknown text gives None; the comparison is case-sensitive.
    const std::string_view mode = text ? text : "";
    if (mode == "Tile")
        return XTileMode::Tile;
    if (mode == "FlipX")
        return XTileMode::FlipX;
    if (mode == "FlipY")
        return XTileMode::FlipY;
    if (mode == "FlipXY")
        return XTileMode::FlipXY;
    return XTileMode::None;
}

bool IsImageUsable(const XXPSImage &image) {
    return image.m_Pixmap && image.m_Width > 0 && image.m_Height > 0 && image.m_XResolution > 0 &&
           image.m_YResolution > 0 && std::isfinite(image.m_XResolution) &&
           std::isfinite(image.m_YResolution);
}

// Whether the image may stand for the whole viewbox (as written, in 1/96 inch).
bool ImageCoversViewbox(const XXPSImage &image, const XRect &viewbox, XTileMode mode) {
    // In None mode the image is drawn once, so reaching past the viewbox does not matter.
    if (mode == XTileMode::None)
        return true;
    // Only a viewbox at the origin can be covered.
    if (viewbox.x1 != 0 || viewbox.y1 != 0)
        return false;
    // Physical size in 1/96 inch: 300 px at 300 dpi is 96 units.
    const double width = image.m_Width / image.m_XResolution * 96;
    const double height = image.m_Height / image.m_YResolution * 96;
    // False only when the image reaches more than kCoverTolerance past the viewbox in both width
    // and height. Example: a 96 by 96 image over a viewbox of 0,0,50,50 gives false; an image
    // larger in one direction only still counts as covering.
    return !(width - viewbox.x2 > kCoverTolerance && height - viewbox.y2 > kCoverTolerance);
}

// Makes a viewbox larger than the page a smaller cell: scales the viewbox by 1/s and returns 1/s, or 1
// when nothing changes.
double LimitTileResolution(const XPSRenderContext &context, XRect &viewbox) {
    const XPSPage *page = context.document ? context.document->currentPage : nullptr;
    if (!page)
        return 1;
    // These are how many viewboxes fit across and down the page; the viewbox is left alone when at
    // least one fits each way.
    const double a = page->width / viewbox.Width();
    const double b = page->height / viewbox.Height();
    if (a >= 1 && b >= 1)
        return 1;
    // Example: a page of 816 by 1056 and a viewbox 2000 wide and high give a = 0.408, b = 0.528
    // and s = 3.168. The viewbox shrinks to about 631 wide, and about 0.316 is returned as the
    // cell scale.
    const double s = 6 * std::max(a, b);
    // Guards against NaN or infinite ratios, which a zero-size viewbox or page can produce.
    if (!(s > 0) || !std::isfinite(1 / s))
        return 1;
    viewbox = XRect::Scale(viewbox, 1 / s, 1 / s);
    return 1 / s;
}

// Clips to the viewbox rectangle under `ctm`.
void ClipToViewbox(XPSRenderContext &context, const XRect &viewbox, const XRect *scissor,
                   const XMatrix &ctm) {
    XPath path;
    path.AddRect(viewbox);
    context.levels.ClipPath(path, scissor, true, ctm);
}

// Elements in the subtree of `root`, counting no further than `limit`.
int64_t CountElements(const XXMLElement &root, int64_t limit) {
    int64_t count = 0;
    const XXMLElement *element = &root;
    // A preorder walk that uses parent links instead of recursion. It stops once the count passes
    // `limit`, so the result is at most limit + 1; with a limit of 3 and ten elements it returns
    // 4.
    while (element && count <= limit) {
        ++count;
        if (element->firstChild) {
            element = element->firstChild;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, stopping at `root` so that root's
        // own siblings are never visited.
        while (element != &root && !element->nextSibling)
            element = element->parent;
        element = element == &root ? nullptr : element->nextSibling;
    }
    return count;
}

// The image fills its pixel size under `m`; PaintTileBrush has made sure it has pixels and resolutions.
void DrawTileImage(XPSRenderContext &context, XXPSImage &image, const XMatrix &m) {
    // The image fills its pixel width and height in the space of `m`. PaintTileBrush has rescaled
    // the viewbox into pixels, so the two line up.
    const XMatrix imageMatrix(XMatrix::Scale(image.m_Width, image.m_Height), m);
    context.levels.FillImage(image, imageMatrix, 0, context.Opacity());
}

// The visual under `m`, unless the page has drawn its share of visual-brush content.
void DrawTileVisual(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &m,
                    const XRect &viewbox, const XPSTileContent &content) {
    // With nothing left, `remaining` is 0 and any subtree counts 1, which exceeds it.
    const int64_t remaining = kXPSMaxVisualBrushElements - context.visualBrushElements;
    const int64_t elements = CountElements(*content.visual, remaining);
    if (elements > remaining) {
        // The counter is pinned at the maximum, so every later visual brush that reaches this
        // check also draws nothing.
        context.visualBrushElements = kXPSMaxVisualBrushElements;
        return;
    }
    context.visualBrushElements += elements;
    RenderXPSElement(context, scope, *content.visual, viewbox, content.baseUri, m);
}

void DrawTileContent(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &m,
                     const XRect &viewbox, const XPSTileContent &content) {
    if (content.isImage)
        DrawTileImage(context, *content.image, m);
    else
        DrawTileVisual(context, scope, m, viewbox, content);
}

// One mirrored copy of the content in a flip mode: clipped to the viewbox moved by `offset`, drawn under
// `m` mirrored by `mirror` and moved by `shift`.
void DrawMirroredContent(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &m,
                         const XRect &viewbox, const XPSTileContent &content, const XMatrix &offset,
                         const XMatrix &mirror, const XMatrix &shift) {
    // The clip lies in cell coordinates, one viewbox over by `offset`. Example for FlipX with w =
    // 10: a point at x = 3 is mirrored to -3 and shifted to 17, so the copy fills 10 to 20, where
    // the clip is.
    const XMatrix toCell = XMatrix::Translate(-viewbox.x1, -viewbox.y1);
    ClipToViewbox(context, viewbox, nullptr, XMatrix(toCell, offset));
    const XMatrix mirrored(XMatrix(m, mirror), shift);
    context.levels.SetMatrix(mirrored);
    DrawTileContent(context, scope, mirrored, viewbox, content);
    context.levels.PopClip();
}

void DrawTileCell(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &m,
                  const XRect &viewbox, XTileMode mode, const XPSTileContent &content) {
    const double w = viewbox.Width();
    const double h = viewbox.Height();
    const bool flip = mode == XTileMode::FlipX || mode == XTileMode::FlipY || mode == XTileMode::FlipXY;
    // In the flip modes, the first copy is clipped to its own viewbox within the doubled cell so
    // it does not spill into the mirrored halves.
    if (flip)
        ClipToViewbox(context, viewbox, &viewbox, XMatrix::Translate(-viewbox.x1, -viewbox.y1));
    context.levels.SetMatrix(m);
    DrawTileContent(context, scope, m, viewbox, content);
    if (flip)
        context.levels.PopClip();
    if (mode == XTileMode::FlipX || mode == XTileMode::FlipXY)
        DrawMirroredContent(context, scope, m, viewbox, content, XMatrix::Translate(w, 0),
                            XMatrix::Scale(-1, 1), XMatrix::Translate(2 * w, 0));
    if (mode == XTileMode::FlipY || mode == XTileMode::FlipXY)
        DrawMirroredContent(context, scope, m, viewbox, content, XMatrix::Translate(0, h),
                            XMatrix::Scale(1, -1), XMatrix::Translate(0, 2 * h));
    if (mode == XTileMode::FlipXY)
        DrawMirroredContent(context, scope, m, viewbox, content, XMatrix::Translate(w, h),
                            XMatrix::Scale(-1, -1), XMatrix::Translate(2 * w, 2 * h));
}

// Explicit tile cells (the raster profile): one copy of the content under `m`, clipped to the viewbox;
// an image at its physical size.
void DrawClippedTileCopy(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &m,
                         const XRect &viewbox, const XPSTileContent &content) {
    XPath clip;
    clip.AddRect(viewbox);
    context.levels.ClipPath(clip, nullptr, false, m);
    if (!content.isImage) {
        DrawTileVisual(context, scope, m, viewbox, content);
    } else if (content.image->m_XResolution != 0 && content.image->m_YResolution != 0) {
        const XXPSImage &image = *content.image;
        // The physical size uses a single-precision 96/resolution: 200 px at 192 dpi is 100 units.
        const double width = image.m_Width * static_cast<double>(96.0f / float(image.m_XResolution));
        const double height = image.m_Height * static_cast<double>(96.0f / float(image.m_YResolution));
        context.levels.FillImage(*content.image, XMatrix(XMatrix::Scale(width, height), m), 0,
                                 context.Opacity());
    }
    context.levels.PopClip();
}

// The cell of a tile mode under `m`: the content, then its mirrored copies, each mirrored and shifted in
// viewbox coordinates.
void DrawClippedTileCell(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &m,
                         const XRect &viewbox, XTileMode mode, const XPSTileContent &content) {
    const double w = viewbox.Width();
    const double h = viewbox.Height();
    DrawClippedTileCopy(context, scope, m, viewbox, content);
    // Mirror and shift are applied before `m`, in viewbox coordinates. Example for a viewbox of
    // 0,0,10,10 in FlipX: x becomes 20 - x, so the copy covers 10 to 20.
    const auto copy = [&](double sx, double sy, double dx, double dy) {
        DrawClippedTileCopy(context, scope,
                            XMatrix(XMatrix(XMatrix::Scale(sx, sy), XMatrix::Translate(dx, dy)), m), viewbox,
                            content);
    };
    if (mode == XTileMode::FlipX || mode == XTileMode::FlipXY)
        copy(-1, 1, 2 * w, 0);
    if (mode == XTileMode::FlipY || mode == XTileMode::FlipXY)
        copy(1, -1, 0, 2 * h);
    if (mode == XTileMode::FlipXY)
        copy(-1, -1, 2 * w, 2 * h);
}

// Cells drawn one by one at most; a brush needing more is repeated by the device.
constexpr double kMaxExplicitCells = 1 << 16;

// The tile brush of the raster profile: no image-specific cell adjustments, and above
// XPSRenderProfile::kExplicitTileScale every cell drawn explicitly.
void PaintTileCells(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                    const XRect &bounds, const XPSTileContent &content, bool stroke, XMatrix brushCtm,
                    const XRect &viewbox, const XRect &viewport) {
    const XTileMode mode = ReadTileMode(content.brush->GetAttribute("TileMode"));
    if (content.isImage && !IsImageUsable(*content.image))
        return;
    // Flip axes double the cell: a 10-wide viewbox in FlipXY gives a cell 20 by 20.
    const double cellWidth =
        viewbox.Width() * (mode == XTileMode::FlipX || mode == XTileMode::FlipXY ? 2 : 1);
    const double cellHeight =
        viewbox.Height() * (mode == XTileMode::FlipY || mode == XTileMode::FlipXY ? 2 : 1);
    // Composed so that a viewbox point loses the viewbox origin, is scaled to the viewport size,
    // gains the viewport origin and then goes through the brush transform. Example: viewbox
    // "0,0,10,10" and viewport "5,5,20,20" send (10,10) to (25,25).
    brushCtm = XMatrix(XMatrix::Translate(viewport.x1, viewport.y1), brushCtm);
    brushCtm = XMatrix(
        XMatrix::Scale(viewport.Width() / viewbox.Width(), viewport.Height() / viewbox.Height()), brushCtm);
    brushCtm = XMatrix(XMatrix::Translate(-viewbox.x1, -viewbox.y1), brushCtm);
    if (!IsXPSMatrixInvertible(brushCtm) || !std::isfinite(cellWidth) || !std::isfinite(cellHeight))
        return;

    const XPSOpacityLevel opacity = PushXPSOpacity(context, scope, ctm, bounds, content.baseUri,
                                                   content.brush->GetAttribute("Opacity"), nullptr, false);
    if (mode == XTileMode::None) {
        DrawClippedTileCell(context, scope, brushCtm, viewbox, XTileMode::None, content);
    } else {
        // Cell (column, row) starts at the viewbox origin moved by whole cells.
        const XRect area = XRect::Transform(XMatrix::Invert(brushCtm), bounds);
        // Example: with an area from x = 0 to 35, viewbox.x1 = 0 and a cell width of 10, columns
        // run from 0 to 4, which is four columns.
        const double column0 = std::floor((area.x1 - viewbox.x1) / cellWidth);
        const double column1 = std::ceil((area.x2 - viewbox.x1) / cellWidth);
        const double row0 = std::floor((area.y1 - viewbox.y1) / cellHeight);
        const double row1 = std::ceil((area.y2 - viewbox.y1) / cellHeight);
        const double cells = (column1 - column0) * (row1 - row0);
        // The square root of the determinant is the mean scale of the brush matrix: Scale(100, 1)
        // gives 10.
        const double scale = std::sqrt(std::abs(brushCtm.a * brushCtm.d - brushCtm.b * brushCtm.c));
        // The device repeats the cell when there is more than one cell and either the scale is
        // below kExplicitTileScale or the count exceeds kMaxExplicitCells (NaN included).
        // Otherwise, a single cell or a modest number of cells at a large scale is drawn in the
        // loop below. No cells means nothing is drawn.
        if (cells > 1 && (scale < XPSRenderProfile::kExplicitTileScale || !(cells <= kMaxExplicitCells))) {
            context.levels.BeginTile(
                area, XRect{viewbox.x1, viewbox.y1, viewbox.x1 + cellWidth, viewbox.y1 + cellHeight},
                brushCtm, brushCtm, mode, cellWidth, cellHeight, content.isImage, stroke);
            DrawClippedTileCell(context, scope, brushCtm, viewbox, mode, content);
            context.levels.EndTile();
        } else if (cells >= 1) {
            for (double row = row0; row < row1; ++row)
                for (double column = column0; column < column1; ++column)
                    DrawClippedTileCell(
                        context, scope,
                        XMatrix(XMatrix::Translate(column * cellWidth, row * cellHeight), brushCtm), viewbox,
                        mode, content);
        }
    }
    PopXPSOpacity(context, opacity);
}

} // namespace

// Up to four comma-separated numbers, read as x, y, width and height; missing values keep their
// defaults. Example: "10,20,30" gives {10, 20, 40, 21}.
void ParseXPSRect(std::string_view text, XRect &rect) {
    double values[4] = {0, 0, 1, 1};
    size_t p = 0;
    for (double &value : values) {
        if (p >= text.size())
            break;
        value = ParseXPSDouble(text.substr(p));
        const size_t comma = text.find(',', p);
        p = comma == std::string_view::npos ? text.size() : comma + 1;
    }
    rect = {values[0], values[1], values[0] + values[2], values[1] + values[3]};
}

void PaintTileBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                    const XRect &bounds, const XPSTileContent &content, bool stroke) {
    const XXMLElement &brush = *content.brush;
    const char *opacityText = brush.GetAttribute("Opacity");
    const char *transformText = brush.GetAttribute("Transform");
    const char *viewboxText = brush.GetAttribute("Viewbox");
    const char *viewportText = brush.GetAttribute("Viewport");
    const XXMLElement *transformElement = nullptr;
    // The first transform property element wins, and its first child is the transform element.
    for (const XXMLElement *child = brush.firstChild; child && !transformElement;
         child = child->nextSibling) {
        if (child->name == "ImageBrush.Transform" || child->name == "VisualBrush.Transform")
            transformElement = child->firstChild;
    }
    // A Transform attribute that is a resolving StaticResource replaces the property element.
    ApplyStaticResource(scope, transformText, transformElement);
    // The brush's own transform applies before the element's ctm.
    XMatrix brushCtm(ReadXPSTransform(transformText, transformElement), ctm);

    XRect viewbox{0, 0, 1, 1};
    XRect viewport{0, 0, 1, 1};
    if (viewboxText)
        ParseXPSRect(viewboxText, viewbox);
    if (viewportText)
        ParseXPSRect(viewportText, viewport);
    if (!IsUsableBox(viewport) || !IsUsableBox(viewbox))
        return;
    // The raster profile branches off before any of the image-specific viewbox adjustments below.
    if (context.profile.explicitTileCells) {
        PaintTileCells(context, scope, ctm, bounds, content, stroke, brushCtm, viewbox, viewport);
        return;
    }
    const XTileMode mode = ReadTileMode(brush.GetAttribute("TileMode"));

    bool imageTile = false;
    double cellScale = 1;
    if (content.isImage) {
        const XXPSImage &image = *content.image;
        if (!IsImageUsable(image))
            return;
        // Coverage is judged on the viewbox as written, before the rescaling just below.
        const bool covers = ImageCoversViewbox(image, viewbox, mode);
        // The viewbox goes from 1/96 inch into image pixels, to match DrawTileImage: at 192 dpi,
        // 0,0,48,48 becomes 0,0,96,96.
        if (image.m_XResolution != 96 || image.m_YResolution != 96)
            viewbox = XRect::Scale(viewbox, image.m_XResolution / 96, image.m_YResolution / 96);
        // The imageTile flag goes to BeginTile. Flip modes and images that do not cover the
        // viewbox get the page-size shrink instead.
        if ((mode == XTileMode::None || mode == XTileMode::Tile) && covers)
            imageTile = true;
        else
            cellScale = LimitTileResolution(context, viewbox);
    }

    brushCtm = XMatrix(XMatrix::Translate(viewport.x1, viewport.y1), brushCtm);
    brushCtm = XMatrix(
        XMatrix::Scale(viewport.Width() / viewbox.Width(), viewport.Height() / viewbox.Height()), brushCtm);
    // In None mode the viewbox origin goes into brushCtm; the tiled modes carry it in `cell`, so
    // that tile space starts at 0,0.
    if (mode == XTileMode::None)
        brushCtm = XMatrix(XMatrix::Translate(-viewbox.x1, -viewbox.y1), brushCtm);
    // The content under the cell scale, its viewbox origin at the cell's.
    const XMatrix cell(XMatrix::Scale(cellScale, cellScale), XMatrix::Translate(-viewbox.x1, -viewbox.y1));
    double cellWidth = viewbox.Width();
    double cellHeight = viewbox.Height();
    if (mode == XTileMode::FlipX || mode == XTileMode::FlipXY)
        cellWidth *= 2;
    if (mode == XTileMode::FlipY || mode == XTileMode::FlipXY)
        cellHeight *= 2;
    if (!IsXPSMatrixInvertible(brushCtm) || !cell.IsFinite() || !viewbox.HasFiniteSize() ||
        !(viewbox.Width() > 0 && viewbox.Height() > 0) || !std::isfinite(cellWidth) ||
        !std::isfinite(cellHeight))
        return;

    const XPSOpacityLevel opacity =
        PushXPSOpacity(context, scope, ctm, bounds, content.baseUri, opacityText, nullptr, false);
    if (mode == XTileMode::None) {
        context.levels.SetMatrix(brushCtm);
        DrawTileCell(context, scope, brushCtm, viewbox, XTileMode::None, content);
    } else {
        // The device repeats one cell, from 0,0 to cellWidth by cellHeight, over `bounds`, using
        // the inverse brush matrix.
        context.levels.BeginTile(bounds, XRect{0, 0, cellWidth, cellHeight}, XMatrix(),
                                 XMatrix::Invert(brushCtm), mode, cellWidth, cellHeight, imageTile, stroke);
        if (content.isImage)
            context.levels.SetMatrix(cell);
        DrawTileCell(context, scope, cell, viewbox, mode, content);
        context.levels.EndTile();
    }
    PopXPSOpacity(context, opacity);
}
