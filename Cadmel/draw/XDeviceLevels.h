// The one path from a renderer to its drawing device: it passes every operation on and keeps the nesting
// levels the page has opened (saved states, clips, masks, tiles) in order, so that a page that fails
// part-way can close every one of them.
#pragma once

#include "draw/XDrawingContext.h"
#include "draw/XMaskKind.h"
#include "draw/XTileMode.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class XDeviceLevels {
public:
    // Which run of a text clip: a single run, the first of several runs forming one clip, or one of the
    // runs after it.
    enum class TextClip : int32_t { Single = 0, First = 1, Following = 2 };

    void SetDevice(XDrawingContext *device) { m_Device = device; }
    // Devices that composite masked content when the mask's clip is popped take PopClip for PopMask.
    void SetMaskEndsWithPopClip(bool popClip) { m_MaskEndsWithPopClip = popClip; }

    // Each opener issues its operation and records the level it opened; each closer requires that level
    // to be the innermost one. Flags and kinds are handed to the device as its integers (false 0, true 1).
    void SaveState();
    void RestoreState();
    void ClipPath(const XPath &path, const XRect *scissor, bool evenOdd, const XMatrix &ctm);
    void ClipStrokePath(const XPath &path, const XRect *scissor, const XStrokeState &stroke,
                        const XMatrix &ctm);
    void ClipText(const XText &run, const XMatrix &ctm, TextClip part);
    void PopClip();
    void BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                   std::span<const double> backdrop, XMaskKind kind);
    void EndMask();
    void PopMask();
    void BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm, const XMatrix &tileMatrix,
                   XTileMode mode, double xStep, double yStep, bool imageTile, bool stroke);
    void EndTile();

    // Operations that open no level go straight to the device.
    void FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha);
    void StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                    const XColorSpace &colorSpace, std::span<const double> color, double alpha);
    void FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                  std::span<const double> color, double alpha);
    void FillShade(const XShade &shade, const XMatrix &ctm, bool stroke, double alpha);
    void FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha);
    void SetMatrix(const XMatrix &m);
    void AddNamedDestination(const char *name, size_t length, int32_t pageIndex, const XPoint &point);

    // Number of levels open.
    size_t Depth() const { return m_Levels.size(); }
    // Closes the levels above `depth`, innermost first: a mask still being drawn is ended and popped.
    void UnwindTo(size_t depth);

private:
    enum class Level : uint8_t { State, Clip, MaskContent, Mask, Tile };

    void Close(Level level);

    XDrawingContext *m_Device = nullptr;
    bool m_MaskEndsWithPopClip = false;
    std::vector<Level> m_Levels;
};
