// A small two-dimensional drawing context in the manner of a page-description API, written through
// cairo: a graphics-state stack with a current transformation matrix, path building, fill, even-odd fill,
// stroke and clip (also to a stroke's outline), DeviceRGB colours and a global alpha, glyphs of fonts made
// from font bytes, 256-stop gradients, images, layers, transparency layers and coloured tiling patterns.
//
// The default user space has its origin at the bottom-left corner of the context's area and y pointing
// up; the CTM maps user space to it. Points of a path are mapped by the CTM current when they are added;
// line widths and dashes count in the user space current when the path is stroked.
#pragma once

#include "cairo/XCairoPointers.h"
#include "geometry/XMatrix.h"
#include "geometry/XPoint.h"
#include "geometry/XRect.h"

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class XCGFont;
class XCGGradient;
class XCGLayer;
class XCGPattern;
struct XCGImage;

enum class XCGPathDrawingMode : int32_t { Fill = 0, EOFill = 1, Stroke = 2 };
enum class XCGTextDrawingMode : int32_t { Fill = 0, Stroke = 1, Clip = 4, StrokeClip = 5 };
enum class XCGLineCap : int32_t { Butt = 0, Round = 1, Square = 2 };
enum class XCGLineJoin : int32_t { Miter = 0, Round = 1, Bevel = 2 };
// What a gradient paints beyond its ends: nothing, the end colours, or the gradient repeated or mirrored.
enum class XCGGradientExtend : int32_t { None = 0, Pad = 1, Repeat = 2, Reflect = 3 };

// Scales along x and y: of a surface's default user space, or of a recording's units.
struct XCGScale {
    double x = 1;
    double y = 1;
};

class XCGContext {
public:
    // Draws through `cairo` (not owned) onto an area of `width` by `height` device units.
    XCGContext(cairo_t *cairo, double width, double height);
    virtual ~XCGContext();
    XCGContext(const XCGContext &) = delete;
    XCGContext &operator=(const XCGContext &) = delete;

    double Width() const { return m_Width; }
    double Height() const { return m_Height; }
    // The scale from the default user space to the surface drawn on.
    XCGScale SurfaceScale() const;
    // The scale at which to record content drawn through `m` into the default user space: its scale on the
    // surface where the surface is scaled, otherwise 1, then UnsqueezedScale. cairo cannot replay a
    // recording far larger than its place on a page drawn scaled down.
    XCGScale SurfaceScaleOf(const XMatrix &m) const;
    // `scale`, the scale of a recording drawn through `m` into the default user space, lowered along each
    // axis whose recording unit would land shorter on the surface than cairo's fixed-point step (1/256): to
    // the scale at which a unit of the recording spans four such steps there. cairo aborts replaying a
    // recording squeezed far along one axis.
    XCGScale UnsqueezedScale(const XMatrix &m, XCGScale scale) const;
    // The first cairo error met; CAIRO_STATUS_SUCCESS while there is none.
    cairo_status_t Status() const;

    // Graphics state: CTM, clip, colours, alpha, line parameters, font, font size and text drawing mode.
    // A restore without its save is ignored.
    void SaveGState();
    void RestoreGState();
    // Saved states not yet restored (transparency layers count one each).
    int32_t StateDepth() const { return static_cast<int32_t>(m_Frames.size()); }

    const XMatrix &GetCTM() const { return m_State.ctm; }
    // CTM = `m` followed by the CTM. False, leaving the CTM as it is, when the result cannot be used (not
    // invertible, or its place on the surface beyond cairo's range).
    bool ConcatCTM(const XMatrix &m);

    // Path building in user space.
    void BeginPath();
    void MoveToPoint(double x, double y);
    void AddLineToPoint(double x, double y);
    void AddCurveToPoint(double x1, double y1, double x2, double y2, double x3, double y3);
    void ClosePath();
    // The last point of the current path in user space; (0, 0) without a path.
    XPoint GetPathCurrentPoint() const;
    // Paints the current path and consumes it.
    void DrawPath(XCGPathDrawingMode mode);
    // Intersects the clip with the current path's interior (or, after ReplacePathWithStrokedPath, the
    // stroke's outline) and consumes the path.
    void Clip();
    void EOClip();
    // The current path becomes the outline of its stroke with the current line parameters.
    void ReplacePathWithStrokedPath();

    // DeviceRGB colours with alpha, each value held to 0 to 1.
    void SetFillColor(double r, double g, double b, double a);
    void SetStrokeColor(double r, double g, double b, double a);
    // Fills paint with a coloured tiling pattern until the next SetFillColor.
    void SetFillPattern(std::shared_ptr<const XCGPattern> pattern);
    // Multiplies everything painted, held to 0 to 1.
    void SetAlpha(double alpha);

    void SetLineWidth(double width);
    // Lengths that are not finite, negative or all 0 give a solid line.
    void SetLineDash(double phase, std::span<const double> lengths);
    void SetLineCap(XCGLineCap cap);
    void SetLineJoin(XCGLineJoin join);
    void SetMiterLimit(double limit);

    // Text: glyphs of the font, each em mapped by font size x text matrix (whose translation is not used)
    // and placed at its position in user space.
    void SetFont(std::shared_ptr<XCGFont> font);
    void SetFontSize(double size);
    void SetTextMatrix(const XMatrix &m);
    void SetTextDrawingMode(XCGTextDrawingMode mode);
    // Glyph ids beyond the font's glyphs and positions whose place on the surface lies beyond cairo's range
    // (IsCairoSurfacePoint) are left out. Clip modes intersect the clip with the glyph shapes even when none
    // is drawn.
    void ShowGlyphsAtPositions(std::span<const uint32_t> glyphs, std::span<const XPoint> positions);

    // Gradients in user space through the clip.
    void DrawLinearGradient(const XCGGradient &gradient, XPoint start, XPoint end, XCGGradientExtend extend);
    void DrawRadialGradient(const XCGGradient &gradient, XPoint startCenter, double startRadius,
                            XPoint endCenter, double endRadius, XCGGradientExtend extend);
    // The image fills `rect` of user space, its first row at the rectangle's top (its largest y). False when
    // the memory for its copy of the pixels cannot be had (nothing is drawn then).
    bool DrawImage(const XRect &rect, const XCGImage &image);
    // Draws the layer's content with its bottom-left corner at `point` of user space.
    void DrawLayerAtPoint(const XCGLayer &layer, XPoint point);

    // Draws what follows, until EndTransparencyLayer, into an offscreen group that is composited as one;
    // states saved inside are restored by the end. With `mask` the group is composited through the alpha
    // of that layer's content placed at `maskPoint` of the user space current at the end.
    void BeginTransparencyLayer();
    void EndTransparencyLayer(const XCGLayer *mask = nullptr, XPoint maskPoint = {});

protected:
    // A new area size, as a page of a PDF starts: states are dropped and the CTM is the identity.
    void ResetArea(double width, double height);
    // From now on the surface's device offset holds the area's height: the flip to cairo's device space
    // then turns y about 0, and pages of any height keep their matrices within cairo's range.
    void FlipAboutDeviceOffset();

private:
    // The outline of a stroke that clips: a path (in device space) and how it is stroked.
    struct StrokeClip {
        std::shared_ptr<cairo_path_t> path;
        cairo_matrix_t matrix{};
        double width = 1;
        std::vector<double> dashes;
        double dashOffset = 0;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
        double miterLimit = 10;
    };
    struct State {
        XMatrix ctm;
        double fill[4] = {0, 0, 0, 1};
        double stroke[4] = {0, 0, 0, 1};
        std::shared_ptr<const XCGPattern> fillPattern;
        double alpha = 1;
        std::shared_ptr<XCGFont> font;
        double fontSize = 0;
        XCGTextDrawingMode textMode = XCGTextDrawingMode::Fill;
        // The innermost stroke outline clipping, when one does.
        std::shared_ptr<const StrokeClip> strokeClip;
    };
    enum class Frame { kState, kGroup };

    // The flip to cairo's device space: y turned down over the area's height, or about 0.
    XMatrix Flip() const;
    // The cairo matrix of the current CTM: CTM followed by the flip to cairo's device space.
    void ApplyCTM();
    // Runs `paint`, which paints with a source of its own, through the stroke outline that clips.
    void PaintThroughClip(const std::function<void()> &paint);
    // Paints `source` (whose matrix is set) through the current path or, without a path, everywhere.
    void FillWithSource(cairo_pattern_t *source, bool evenOdd, bool usePath);
    void StrokeWithSource(cairo_pattern_t *source);
    // The pattern that paints the fill pattern in the current user space; null when it cannot be made.
    XCairoPatternPtr TilingSource(const XCGPattern &pattern);
    StrokeClip CurrentStroke() const;
    void ClipToPath(bool evenOdd);
    // The glyphs the font has at positions cairo takes.
    std::vector<cairo_glyph_t> PlaceGlyphs(std::span<const uint32_t> glyphs,
                                           std::span<const XPoint> positions) const;
    // Replaces the path with the glyph shapes; false when none can be given. `useFontFace` tells whether
    // the font's face draws them (or their outlines were read instead).
    bool AppendGlyphPath(const std::vector<cairo_glyph_t> &placed, bool &useFontFace);
    void PaintGradient(cairo_pattern_t *pattern, const XCGGradient &gradient, XCGGradientExtend extend);

    cairo_t *m_Cairo;
    double m_Width;
    double m_Height;
    bool m_FlipAboutDeviceOffset = false;
    State m_State;
    std::vector<State> m_Saved;
    std::vector<Frame> m_Frames;
    XMatrix m_TextMatrix;
    // False when a point of the current path could not be added: the path draws nothing.
    bool m_PathUsable = true;
    bool m_PathIsStroke = false;
    StrokeClip m_PathStroke;
};
