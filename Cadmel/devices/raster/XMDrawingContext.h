// The raster device: paints a page into an 8-bit pixel map in software. Clips, opacity masks, groups and
// tiles are levels of one stack, each drawing into its own maps until its closing operation composites
// them onto the level below.
#pragma once

#include "draw/XNullDrawingContext.h"
#include "raster/XMDrawingState.h"

#include <cstdint>
#include <memory>

class XClippingsContext;
class XColorSpace;
class XPixelMap;
struct XPixelMapReleaser;
struct XScaleCache;

class XMDrawingContext : public XNullDrawingContext {
public:
    // Levels kept inside the object; deeper stacks move to the heap.
    static constexpr int32_t kInlineLevels = 96;

    // A device drawing into `destination`, which stays the caller's and must outlive the device.
    static std::unique_ptr<XMDrawingContext> Create(XPixelMap *destination);
    ~XMDrawingContext() override;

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

    // Pushes a level that starts as a copy of the top one, growing the stack first when it is full;
    // returns the level that was on top (the parent).
    XMDrawingState *PushState();
    // Releases the top level's maps that differ from `parent`'s and removes the level.
    void PopState(XMDrawingState *parent);
    // Pushes a clip level over `bounds` with a cleared mask, a cleared destination in the parent's colour
    // space and a cleared shape when the parent has one. When a map cannot be made the level is popped
    // again and the code thrown.
    XMDrawingState &PushMaskedLevel(const XIntRect &bounds);
    // When the top level is a knockout level, pushes a level over its pixels to draw one element into
    // and returns it; otherwise returns the top level.
    XMDrawingState *BeginKnockout();
    // Pops the level of BeginKnockout and composites it onto the knockout level.
    void EndKnockout();
    // Paints the one-channel glyph mask `mask`, moved by (x, y), onto `destination` inside `scissor`: with
    // `colour` (the destination's samples and an alpha) through the coverage when the destination has a
    // colour space, else the coverage itself.
    static void DrawGlyph(const uint8_t *colour, XPixelMap &destination, const XPixelMap &mask, int32_t x,
                          int32_t y, const XIntRect &scissor);

    XMDrawingState &Top() { return m_Stack[m_Top]; }

    // The knockout wrap of one drawing operation: BeginKnockout at construction, EndKnockout at the end
    // when the level drawn into is a knockout level.
    class KnockoutScope {
    public:
        explicit KnockoutScope(XMDrawingContext &device) : m_Device(device) {
            device.BeginKnockout();
            m_Index = device.m_Top;
        }
        ~KnockoutScope() {
            if (m_Device.m_Top == m_Index && (Level().flags & XMDrawingState::kKnockout))
                m_Device.EndKnockout();
        }
        KnockoutScope(const KnockoutScope &) = delete;
        KnockoutScope &operator=(const KnockoutScope &) = delete;
        // The level to draw into, found by its index as drawing may grow the stack.
        XMDrawingState &Level() const { return m_Device.m_Stack[m_Index]; }

    private:
        XMDrawingContext &m_Device;
        int32_t m_Index;
    };

    // The edge list and scan converter.
    std::unique_ptr<XClippingsContext> m_Clippings;
    // Index of the top level; 0 when only the first level is open.
    int32_t m_Top = 0;
    // The inline levels, or a heap block once the stack has grown.
    XMDrawingState *m_Stack = nullptr;
    int32_t m_Capacity = 0;

private:
    XMDrawingContext() = default;
    // Draws the run's glyphs (stroked with `stroke` when set) in a solid colour.
    void DrawTextRun(const XText &run, const XStrokeState *stroke, const XMatrix &ctm,
                     const XColorSpace &colorSpace, std::span<const double> color, double alpha);
    // Adds the run's glyph coverage to the mask (and shape) of the clip level on top.
    void AddGlyphsToMask(const XText &run, const XStrokeState *stroke, const XMatrix &ctm);
    void Init(XPixelMap *destination);

    // The image's map reduced to dw x dh device pixels when the image shrinks on the page, `matrix` being
    // rewritten to place it (`reduced` then owns it); otherwise `map` itself.
    const XPixelMap *ReduceImage(XImage &image, const XPixelMap &map, XMatrix &matrix, int32_t dw, int32_t dh,
                                 bool gridFit, const XIntRect &clip,
                                 std::unique_ptr<XPixelMap, XPixelMapReleaser> &reduced);

    std::unique_ptr<XMDrawingState[]> m_HeapStack;
    // Weight tables of image reduction, kept between draws.
    std::unique_ptr<XScaleCache> m_HorizontalCache;
    std::unique_ptr<XScaleCache> m_VerticalCache;
    XMDrawingState m_InlineLevels[kInlineLevels] = {};
};
