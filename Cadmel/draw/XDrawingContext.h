// Abstract drawing device: every output (PDF, pixel map, page text, extracted images) implements these
// operations, and the renderers draw a page only through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class XColorSpace;
class XImage;
class XPath;
class XShade;
class XText;
struct XMatrix;
struct XPoint;
struct XRect;
struct XStrokeState;

// Geometry is given in page units (1/96 inch) together with the ctm that maps it to the device's base
// space. Colours are a colour space and one value per component of it; alpha (0 to 1) is the product of
// all opacities in force. Nesting: every clip operation is closed by one PopClip, innermost first;
// BeginMask, EndMask and PopMask come in this order and nest like clips; BeginTile/EndTile,
// BeginGroup/EndGroup and SaveState/RestoreState pair.
class XDrawingContext {
public:
    // Values of m_ImageCompression.
    static constexpr int32_t kImageRaw = 0;
    static constexpr int32_t kImageJPEG = 1;
    static constexpr int32_t kImageJPEG2000 = 2;
    static constexpr int32_t kImagePNG = 3;

    // Mask brush kinds of BeginMask.
    static constexpr int32_t kMaskSolidColor = 0;
    static constexpr int32_t kMaskImage = 1;
    static constexpr int32_t kMaskVisual = 2;
    static constexpr int32_t kMaskLinearGradient = 3;
    static constexpr int32_t kMaskRadialGradient = 4;

    XDrawingContext();
    XDrawingContext(const XDrawingContext &) = delete;
    XDrawingContext &operator=(const XDrawingContext &) = delete;
    virtual ~XDrawingContext();

    // Opens a clip level with the path's interior. The scissor is a hint that devices may ignore.
    virtual void ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm) = 0;
    virtual void FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm, const XColorSpace &colorSpace,
                          std::span<const double> color, double alpha) = 0;
    virtual void StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                            const XColorSpace &colorSpace, std::span<const double> color, double alpha) = 0;
    // Opens a clip level with the stroke outline; a following FillShade or EndTile with the stroke flag
    // strokes this path.
    virtual void ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                                const XMatrix &ctm) = 0;
    virtual void FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                          std::span<const double> color, double alpha) = 0;
    virtual void StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                            const XColorSpace &colorSpace, std::span<const double> color, double alpha) = 0;
    // Opens a clip level with the glyph shapes. `accumulate` is 0 for a single run, 1 for the first of
    // several runs forming one clip and 2 or more for the following ones.
    virtual void ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) = 0;
    virtual void ClipStrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm) = 0;
    // A run that is not drawn; only text extraction reads it.
    virtual void IgnoreText(const XText &run, const XMatrix &ctm) = 0;
    // Paints a gradient through the current clip, or strokes the path of the preceding ClipStrokePath with
    // it when `stroke` is 1.
    virtual void FillShade(const XShade &shade, const XMatrix &ctm, int32_t stroke, double alpha) = 0;
    // Paints an image whose unit square the ctm maps onto its place. `reserved` is read by no device.
    virtual void FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) = 0;
    // Opens a clip level with the image's alpha.
    virtual void ClipImageMask(XImage &image, const XRect &scissor, const XMatrix &ctm) = 0;
    // Starts drawing an opacity mask; for a solid-colour kind the mask is the backdrop colour itself.
    // `colorSpace` and `backdrop` may be null and empty.
    virtual void BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                           std::span<const double> backdrop, int32_t kind) = 0;
    // Closes the innermost clip level.
    virtual void PopClip() = 0;
    // Paints a colour through a one-channel image.
    virtual void FillImageMask(XImage &image, const XMatrix &ctm, const XColorSpace &colorSpace,
                               std::span<const double> color, double alpha) = 0;
    // Ends the mask; what follows until PopMask is composited through it.
    virtual void EndMask() = 0;
    // `reserved1` and `reserved2` are read by no device.
    virtual void BeginGroup(const XRect &bounds, int32_t reserved1, int32_t reserved2, int32_t blendMode,
                            double alpha) = 0;
    virtual void EndGroup() = 0;
    // Starts recording one tile cell (`view`, in the tile's space); EndTile replicates it over `area` with
    // the mode and steps given, or strokes the clip path with it when `stroke` is 1. With `imageTile` 1
    // the cell is the single image of the following FillImage.
    virtual void BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                           const XMatrix &tileMatrix, int32_t mode, double xStep, double yStep,
                           int32_t imageTile, int32_t stroke) = 0;
    virtual void EndTile() = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void PopMask() = 0;
    // Registers a named target at a point of a page (index from 0); devices that keep no destinations
    // return null.
    virtual void *AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                                      const XPoint &point) = 0;
    virtual void ConcatMatrix(const XMatrix &m) = 0;
    virtual void SetMatrix(const XMatrix &m) = 0;

    // Stores how images are re-encoded in the output and the quality (0 to 1) of lossy encodings.
    void SetImageCompression(int32_t compression, double quality);
    // Tells m_OnImageLeftOut, when set, that the device leaves `image` out.
    void ImageLeftOut(const XImage &image) const;

    // Quality of lossy image re-encoding; the single-precision 0.8 widened at creation.
    double m_ImageQuality;
    // One of the kImage values; kImageRaw at creation.
    int32_t m_ImageCompression;
    // Told of each image the device leaves out because the memory to draw it could not be had; empty at
    // creation.
    std::function<void(const XImage &image)> m_OnImageLeftOut;
};
