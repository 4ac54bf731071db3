// Drawing device that writes pages through the page-description drawing context (XCGContext), usually a
// PDF context: paths are replayed with y flipped against the page height, colours become DeviceRGB, fonts
// are made from their bytes, gradients become 256-stop gradients, and opacity masks and tiles are
// recorded into layers. SaveState and RestoreState print the save count.
#pragma once

#include "draw/XDrawingContext.h"
#include "geometry/XMatrix.h"
#include "geometry/XRect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class XCGContext;
class XCGFont;
struct XCGScale;
class XCGLayer;
class XFont;

class XCGDrawingContext : public XDrawingContext {
public:
    // Draws into `context`, which is not owned and outlives the device.
    explicit XCGDrawingContext(XCGContext *context);
    ~XCGDrawingContext() override;

    // The page height in page units, against which y is flipped; the width is not used.
    void SetPageSize(double width, double height);
    // Replays `path` as the context's path, each point (x, y) given as (x, flip height - y). Without
    // `keep` it is drawn at once: mode 0 fill, 1 even-odd fill, 2 stroke.
    void AppendPath(const XPath &path, int32_t drawMode, bool keep);
    // The fill or stroke colour of the context: the colour in DeviceRGB with `alpha`.
    void SetColor(const XColorSpace &colorSpace, std::span<const double> color, bool stroke, double alpha);
    // Width (at least one device unit under `ctm`), dashes, cap and join of `stroke`.
    void SetStrokeStyle(const XMatrix &ctm, const XStrokeState &stroke);
    // The context's font for `font`, made from its bytes on first use; null when none can be made.
    std::shared_ptr<XCGFont> GetFont(XFont *font);
    // The context's CTM becomes `m` scaled by 0.75 (page units to points) followed by the base matrix,
    // as SetMatrix makes it but without flipping y.
    void SetMatrixScaled(const XMatrix &m);
    // The matrix every transformation is followed by: the identity.
    XMatrix GetBaseMatrix() const { return m_BaseMatrix; }
    // SaveState calls not yet closed.
    int32_t SaveCount() const { return m_SaveCount; }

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

private:
    // One open mask or tile: its layer, the context drawn into before it and how its space lies in that
    // context's.
    struct LayerEntry {
        std::shared_ptr<XCGLayer> layer;
        XCGContext *previous = nullptr;
        // Device space (the renderer's, y down) to the previous context's default user space.
        XMatrix previousDevice;
        double previousFlipHeight = 0;
        // Tiles: the area to fill under `ctm`, the cell, the cell space to device space and the steps.
        // Masks: the layer's box in the previous context's default user space.
        XRect rect;
        XMatrix ctm;
        XRect cell;
        XMatrix cellToDevice;
        double xStep = 0;
        double yStep = 0;
        bool tile = false;
        // No layer could be made for it: nothing recorded into it is drawn.
        bool hidden = false;
        // Masks: set from EndMask on, while the masked content is drawn.
        bool contentOpen = false;
    };

    // Makes the entry's layer of `width` by `height`, recorded at `scale`, when `usable`; otherwise, or when
    // it cannot be made, a hidden one. False for a hidden layer.
    bool OpenLayer(LayerEntry &entry, double width, double height, XCGScale scale, bool usable);
    // Pushes the entry and draws on in its layer, whose default user space is `device` of device space.
    void EnterLayer(LayerEntry entry, const XMatrix &device);
    // The context's CTM becomes the one that maps (x, flip height - y) where `m` maps (x, y); false when
    // the context cannot take it (nothing is drawn then).
    bool ApplyMatrix(const XMatrix &m);
    // As ApplyMatrix, flipping about `height` instead of the flip height.
    bool ApplyMatrixFlippedAbout(const XMatrix &m, double height);
    // As ApplyMatrix for content placed by its points (paths, glyphs, gradients, images), flipping about 0
    // where the flip height under `m` is beyond cairo's range; the height flipped about, or nullopt when
    // neither applies.
    std::optional<double> ApplyPointsMatrix(const XMatrix &m);
    // As AppendPath, each point flipped about `height`.
    void AppendPathFlippedAbout(const XPath &path, int32_t drawMode, bool keep, double height);
    // The context's CTM becomes `ctm`, concatenated to the current one only when it differs.
    bool ReplaceCTM(const XMatrix &ctm);
    // The run's glyphs, their positions flipped about `height`.
    void PlaceText(const XText &run, int32_t mode, double height);
    // Device space to the current context's default user space.
    const XMatrix &Device() const { return m_Device; }

    XCGContext *m_Context;
    XCGContext *m_PageContext;
    std::unordered_map<XFont *, std::shared_ptr<XCGFont>> m_Fonts;
    std::vector<LayerEntry> m_Layers;
    XMatrix m_BaseMatrix;
    // The height about which y is flipped in the current context: the page's, or 0 in a tile's layer, whose
    // space lies a page height away from the page's.
    double m_FlipHeight = 0;
    int32_t m_SaveCount = 0;
    XMatrix m_Device;
    // Names of the images drawn reduced, each reported once.
    std::set<std::string> m_ReducedImages;
};
