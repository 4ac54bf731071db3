// Drawing device that writes pages into a PDF file: paths, glyph runs, gradients, images, clips, opacity
// masks, groups and tiles become calls on a cairo context whose target is a cairo PDF surface; links,
// named destinations and the outline go to the PDF surface's navigation.
#pragma once

#include "cairo/XCairoPointers.h"
#include "draw/XDrawingContext.h"
#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class XCairoCommandQueue;
class XCairoPDFSurface;
class XDestination;
struct ImageRaster;
class XFont;
class XPixelMap;
struct XOutlineNode;
struct XPDFOutlineItem;

// Thrown when cairo cannot make an image surface.
inline constexpr int kCairoSurfaceFailed = -134;

// One open opacity mask.
struct CairoMaskEntry {
    // The finished mask; null until known.
    XCairoPatternPtr pattern;
    // The mask brush kind of BeginMask.
    int32_t kind = 0;
    // True from BeginMask to EndMask, while the mask itself is drawn.
    bool drawingMask = true;
};

// One open tile. The tile matrix maps the user space of ctm to the pattern space, in which the cell is
// laid out: an image tile's image pixels, and x step by y step in that space are one cell; a cell tile's
// content is drawn in it, and its cell is the view under ctm.
struct CairoTileRecord {
    XMatrix ctm;
    XMatrix tileMatrix;
    XRect area;
    XRect view;
    double xStep = 0;
    double yStep = 0;
    // A cell tile's pattern space scaled so that its cell spans whole units (a pattern repeats by whole
    // units of its surface); the scale of the enclosing cell tile, in force again after this one.
    XMatrix cellScale;
    XMatrix outerCellScale;
    // True when cellScale makes the cell whole units of the surface from the origin of the pattern space;
    // the cell's size in the pattern space is then cellWidth x cellHeight.
    bool wholeCell = false;
    double cellWidth = 0;
    double cellHeight = 0;
    // 1 when the tile mode repeats the cell (modes 1 to 4), else 0.
    int32_t repeat = 0;
    int32_t stroke = 0;
    // The element's path, kept for stroking; null for image tiles.
    XCairoPathPtr savedPath;
    bool imageTile = false;
    // Units of the pattern space per pixel of an image tile's surface: above 1 for an image drawn reduced.
    double imageUnitsX = 1;
    double imageUnitsY = 1;
    // False when the tile's ctm is unusable: nothing of the tile is drawn.
    bool usable = false;
    // The ctm of the stroke clip in force at BeginTile, for stroking with the tile.
    XMatrix strokeMatrix;
    bool hasStrokeMatrix = false;
};

class XCairoDrawingContext : public XDrawingContext {
public:
    // Draws through `cairo`, whose target is the PDF surface of `surface`; neither is owned. Without a
    // `surface` the device keeps no links, destinations or outline. With one, solid fills and the states
    // and page clips around them go through the surface's command queue (XCairoCommandQueue.h) while no
    // group, mask or tile is open; every other operation waits for the queue and calls cairo itself.
    XCairoDrawingContext(cairo_t *cairo, XCairoPDFSurface *surface);
    // Destroys the cached font faces and image surfaces; the context and the surface stay.
    ~XCairoDrawingContext() override;

    // Keeps the surfaces of the images drawn so far within `maxBytes`, those drawn least recently going
    // first; an image drawn again after its surface went is embedded again. Called between pages.
    void TrimImageSurfaces(int64_t maxBytes);

    void ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm) override;
    void FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha) override;
    void StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                    const XColorSpace &colorSpace, std::span<const double> color, double alpha) override;
    void ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                        const XMatrix &ctm) override;
    void FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha) override;
    void StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                    const XColorSpace &colorSpace, std::span<const double> color, double alpha) override;
    void ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) override;
    void ClipStrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm) override;
    void IgnoreText(const XText &run, const XMatrix &ctm) override;
    void FillShade(const XShade &shade, const XMatrix &ctm, int32_t stroke, double alpha) override;
    void FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) override;
    void ClipImageMask(XImage &image, const XRect &scissor, const XMatrix &ctm) override;
    void BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                   std::span<const double> backdrop, int32_t kind) override;
    void PopClip() override;
    void FillImageMask(XImage &image, const XMatrix &ctm, const XColorSpace &colorSpace,
                       std::span<const double> color, double alpha) override;
    void EndMask() override;
    void BeginGroup(const XRect &bounds, int32_t reserved1, int32_t reserved2, int32_t blendMode,
                    double alpha) override;
    void EndGroup() override;
    void BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm, const XMatrix &tileMatrix,
                   int32_t mode, double xStep, double yStep, int32_t imageTile, int32_t stroke) override;
    void EndTile() override;
    void SaveState() override;
    void RestoreState() override;
    void PopMask() override;
    void *AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                              const XPoint &point) override;
    void ConcatMatrix(const XMatrix &m) override;
    void SetMatrix(const XMatrix &m) override;

    // Makes the image surface for `key` from `map` (premultiplied samples of any device colour space)
    // with every sample scaled by `tileAlpha` / 255, or returns the one made before. `alpha` is the
    // opacity the surface will be painted with; only an opaque image painted with alpha 1 outside mask
    // drawing is re-encoded. An empty key makes a surface that is not cached. A map with a side longer
    // than cairo draws gives a surface of the map reduced (XCairoImageFit.h). Null for a map without
    // pixels or without a usable layout; throws kAllocationFailed when the memory for the pixels or the
    // reduced map cannot be had, kCairoSurfaceFailed when cairo cannot make the surface. The caller gets a
    // new reference.
    cairo_surface_t *GetImageSurface(const std::string &key, const XPixelMap &map, double alpha,
                                     int32_t tileAlpha);
    // Attaches `surface`'s pixels, encoded as m_ImageCompression `code` says (1 JPEG, 2 JPEG 2000,
    // 3 PNG), as the surface's MIME data, so that the PDF embeds those bytes; any failure, memory for the
    // encoding too, leaves the surface as it is.
    void AttachEncodedImage(cairo_surface_t *surface, int32_t code) const;
    // Encodes the opaque pixels of `raster` for `code`; false when the encoder fails.
    static bool EncodeImage(const ImageRaster &raster, int32_t code, double quality,
                            std::vector<uint8_t> &out);
    // Drops the surfaces of the images of the current page that no later page uses. Does nothing
    // without use counts, which this system never sets.
    void ReleasePageImages();

    // Page indices given to this device (named destinations, links, outline entries) are those of a
    // document of `documentPages` pages whose pages `first` to `last` are this PDF's pages, in order. A
    // link or an outline entry that leads to another page of that document is left out; one that leads to
    // a page the document does not have is kept as it is. Until this is called the PDF's pages are the
    // document's from its first, and nothing is left out.
    void SetDocumentPages(int32_t documentPages, int32_t first, int32_t last);

    // The hyperlinks of a page, from `first` along each link's `next`: a link to a URI or to a named
    // destination becomes a link annotation over its rectangle (x0, y0, x1, y1, in output units).
    template <typename Link> void AddPageLinks(const Link *first);
    void AddPageLink(const XDestination *destination, double x0, double y0, double x1, double y1);
    // Gives the PDF the outline whose first top-level entry is `outline` (null: an empty outline).
    void WriteOutline(const XOutlineNode *outline);
    // The outline items of `node`, its children and the siblings after it. An entry without a usable
    // destination ends its sibling chain there (with its children); an entry that leads to a page left out
    // of this PDF is left out, its children taking its place ahead of the siblings after it.
    std::unique_ptr<XPDFOutlineItem> CreateOutlineItems(const XOutlineNode *node);

    // Glyph space to user space for a run, sheared for simulated italics, without translation.
    static XMatrix GlyphMatrix(const XText &run);

    // The first error of the context or of the PDF surface; CAIRO_STATUS_SUCCESS while there is none.
    cairo_status_t Status() const;
    // SaveState calls not yet restored.
    int32_t StateDepth() const { return m_StateDepth; }

private:
    // What a cairo_save or a cairo_push_group of this device opened.
    enum class Frame { kState, kGroup };
    // Sets a colour as the context's source, so that it holds no image; called with no group or state open.
    void ReleaseContextSource();

    // Held by each operation that calls cairo itself: the queued calls are made first, and the
    // operations it makes in turn go straight to cairo.
    class CairoUse {
    public:
        explicit CairoUse(XCairoDrawingContext &device);
        ~CairoUse() { --m_Device.m_DirectDepth; }
        CairoUse(const CairoUse &) = delete;
        CairoUse &operator=(const CairoUse &) = delete;

    private:
        XCairoDrawingContext &m_Device;
    };

    // True when the operation being made goes to the command queue.
    bool Queued() const;
    // The device scale and offset of the surface drawn on; while queued, those the PDF surface set for
    // the current page.
    cairo_matrix_t SurfaceTransform();
    // The cairo form of `ctm` on the surface whose device transform is `device` (ToCairoSurfaceMatrix);
    // false when cairo cannot use it.
    bool CairoMatrix(const XMatrix &ctm, const cairo_matrix_t &device, cairo_matrix_t &out);
    // Sets the cairo matrix to `ctm`; false, leaving it unchanged, when cairo cannot use `ctm` at its place
    // on the surface (ToCairoSurfaceMatrix).
    bool ApplyMatrix(const XMatrix &ctm);
    // The queued forms of FillPath and ClipPath.
    void QueueFill(const XPath &path, bool evenOdd, const XMatrix &ctm, const XColorSpace &colorSpace,
                   std::span<const double> color, double alpha);
    void QueueClip(const XPath &path, bool evenOdd, const XMatrix &ctm);
    // Clips away everything: the clip of an operation whose shape cannot be made.
    void ClipToNothing();
    // Restores the innermost state. Without one, "Failed to restore" is printed `failureLines` times; when
    // cairo fails, ReportCairoRestoreFailure prints it so (XCairoCommandQueue.h).
    void Restore(int failureLines = 1);
    // Repeats `pattern`, whose matrix maps the user space of the tile's ctm to a space in which it repeats
    // every `width` x `height` units, over the clip (or along the stroke) of `record`.
    void PaintTilePattern(const CairoTileRecord &record, cairo_pattern_t *pattern, double width,
                          double height);
    void PushGroup();
    // Ends the innermost group, first restoring states left open inside it; null without a group.
    XCairoPatternPtr PopGroup();
    bool MaskContent() const { return !m_Masks.empty() && m_Masks.back().drawingMask; }

    // Paths: replays the first `length` items of `path` as the current cairo path; false (with no path) for a
    // point that is not finite or whose place on the surface is not within cairo's range
    // (IsCairoSurfacePoint).
    bool AppendPath(const XPath &path, int32_t length);
    void SetSourceColor(const XColorSpace &colorSpace, std::span<const double> color, double alpha);
    // Line width, dashes, cap and join for a stroke under `ctm`; the miter limit too when asked.
    void SetStrokeParameters(const XStrokeState &stroke, const XMatrix &ctm, bool miterLimit);
    // Strokes the current path with the current source, under the ctm of the stroke clip it belongs to.
    void StrokeWithClipMatrix(bool hasStrokeMatrix, const XMatrix &strokeMatrix);

    // Text: the cairo face of `font`, made on first use; null when the font has no usable face.
    cairo_font_face_t *GetFontFace(XFont *font);
    // The scaled font of a run under `ctm`; null when it cannot be made.
    XCairoScaledFontPtr MakeScaledFont(const XText &run, const XMatrix &ctm);
    // The run's glyphs that the font has, at positions cairo can take; with `positiveOnly` glyph 0 is left
    // out.
    std::vector<cairo_glyph_t> RunGlyphs(const XText &run, bool positiveOnly) const;
    // True for a run that must not reach cairo's font machinery: its font may not be embedded, or its size
    // is beyond what FreeType scales to.
    static bool DrawsAsOutlines(const XText &run, const XMatrix &ctm);
    // Replaces the current path with the outlines of the run's glyphs, read from its font, under the cairo
    // matrix; false (with no path) when there are none to draw or a point is out of cairo's range.
    bool AppendGlyphOutlines(const XText &run, bool positiveOnly);
    // Replaces the current path with the glyphs of the run under `ctm`, which the cairo matrix already is;
    // false (with no path) when the run has no shape to give.
    bool AppendRunPath(const XText &run, const XMatrix &ctm, bool positiveOnly);

    cairo_t *m_Cairo;
    XCairoPDFSurface *m_Navigation;
    // The PDF surface's command queue when `m_Cairo` draws on that surface; else null.
    XCairoCommandQueue *m_Commands = nullptr;
    // Operations under way that call cairo themselves (CairoUse), and groups open.
    int32_t m_DirectDepth = 0;
    int32_t m_OpenGroups = 0;
    // The document pages this PDF holds, and how many the document has (SetDocumentPages).
    int32_t m_FirstPageIndex = 0;
    int32_t m_LastPageIndex = INT32_MAX;
    int32_t m_DocumentPages = 0;
    int32_t m_StateDepth = 0;
    std::vector<Frame> m_Frames;
    // Set between a BeginTile with the image-tile flag and its EndTile.
    bool m_ImageTile = false;
    // Applied after every matrix given while the cell of a cell tile is drawn (CairoTileRecord::cellScale).
    XMatrix m_CellScale;
    std::vector<CairoTileRecord> m_Tiles;
    // The image pattern of the innermost image tile, made by FillImage outside mask drawing.
    XCairoPatternPtr m_ImageTilePattern;
    std::vector<CairoMaskEntry> m_Masks;
    // The PDF surface, not owned.
    cairo_surface_t *m_Surface;
    // The latest matrix ApplyMatrix took: the matrix given, the surface's device transform and cairo's form.
    struct CheckedMatrix {
        XMatrix ctm;
        XMatrix device;
        cairo_matrix_t matrix;
    };
    std::optional<CheckedMatrix> m_LastMatrix;
    // The ctm of the latest ClipStrokePath, under which a stroke with the clip's path is made.
    XMatrix m_StrokeMatrix;
    bool m_HasStrokeMatrix = false;
    // One cairo face per engine font, each holding one reference to its font.
    std::unordered_map<XFont *, cairo_font_face_t *> m_FontFaces;
    std::unordered_map<std::string, cairo_surface_t *> m_ImageSurfaces;
    std::unordered_map<std::string, uint64_t> m_ImageSurfaceUses; // when each surface was last drawn
    uint64_t m_ImageClock = 0;
    std::unordered_set<std::string> m_PageImages;
    // Names of the images drawn reduced, each reported once.
    std::set<std::string> m_ReducedImages;
    // Uses of each cached image still to come; never set in this system.
    std::unordered_map<std::string, int32_t> *m_UseCounts = nullptr;
};

namespace XCairoLinks {
template <typename T> const T *Pointer(const T *p) {
    return p;
}
template <typename T, typename D> const T *Pointer(const std::unique_ptr<T, D> &p) {
    return p.get();
}
} // namespace XCairoLinks

template <typename Link> void XCairoDrawingContext::AddPageLinks(const Link *first) {
    for (const Link *link = first; link; link = XCairoLinks::Pointer(link->next))
        AddPageLink(XCairoLinks::Pointer(link->destination), link->x0, link->y0, link->x1, link->y1);
}
