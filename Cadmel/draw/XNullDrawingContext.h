// Drawing device on which every operation does nothing; devices that act on a few operations extend it.
#pragma once

#include "draw/XDrawingContext.h"

class XNullDrawingContext : public XDrawingContext {
public:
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
    // Keeps no destinations: null.
    void *AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                              const XPoint &point) override;
    void ConcatMatrix(const XMatrix &m) override;
    void SetMatrix(const XMatrix &m) override;
};
