#include "cg/XCGDrawingContext.h"

#include "cg/XCGContext.h"
#include "cg/XCGLayer.h"
#include "cg/XCGPattern.h"
#include "geometry/XPath.h"

#include <cmath>

void XCGDrawingContext::BeginMask(const XRect &bounds, bool, const XColorSpace *, std::span<const double>,
                                  int32_t) {
    // The layer covers the bounds within the context's area, in the context's default user space.
    const XRect area{0, 0, m_Context->Width(), m_Context->Height()};
    XRect rect = bounds.IsFinite() ? XRect::Intersect(XRect::Transform(m_Device, bounds), area) : area;
    LayerEntry entry;
    // Nothing of the masked content shows without a layer: the mask lets nothing through.
    if (!OpenLayer(entry, rect.Width(), rect.Height(), m_Context->SurfaceScale(), true))
        rect = XRect{0, 0, 1, 1};
    entry.rect = rect;
    const XMatrix device(m_Device, XMatrix::Translate(-rect.x1, -rect.y1));
    EnterLayer(std::move(entry), device);
}

bool XCGDrawingContext::OpenLayer(LayerEntry &entry, double width, double height, XCGScale scale,
                                  bool usable) {
    entry.layer = usable ? XCGLayer::Create(width, height, scale) : nullptr;
    if (entry.layer)
        return true;
    // What is drawn until the layer ends goes where it is never shown.
    entry.layer = XCGLayer::Create(1, 1);
    entry.hidden = true;
    return false;
}

void XCGDrawingContext::EnterLayer(LayerEntry entry, const XMatrix &device) {
    entry.previous = m_Context;
    entry.previousDevice = m_Device;
    entry.previousFlipHeight = m_FlipHeight;
    if (entry.tile)
        m_FlipHeight = 0;
    m_Layers.push_back(std::move(entry));
    m_Context = &m_Layers.back().layer->Context();
    m_Device = device;
}

void XCGDrawingContext::EndMask() {
    if (m_Layers.empty() || m_Layers.back().tile || m_Layers.back().contentOpen)
        return;
    LayerEntry &entry = m_Layers.back();
    m_Context = entry.previous;
    m_Device = entry.previousDevice;
    m_FlipHeight = entry.previousFlipHeight;
    // What follows is composited through the mask at PopMask, the mask placed in the default user space
    // (where its rectangle is), whatever transformation the last drawing left.
    ReplaceCTM(XMatrix());
    m_Context->BeginTransparencyLayer();
    entry.contentOpen = true;
}

void XCGDrawingContext::PopMask() {
    if (m_Layers.empty() || m_Layers.back().tile)
        return;
    EndMask();
    const LayerEntry &entry = m_Layers.back();
    // A mask without a layer of its own lets nothing through.
    const std::unique_ptr<XCGLayer> empty = entry.hidden ? XCGLayer::Create(1, 1) : nullptr;
    m_Context->EndTransparencyLayer(empty ? empty.get() : entry.layer.get(),
                                    XPoint{entry.rect.x1, entry.rect.y1});
    m_Layers.pop_back();
}

void XCGDrawingContext::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                                  const XMatrix &tileMatrix, int32_t, double xStep, double yStep, int32_t,
                                  int32_t) {
    ApplyMatrix(ctm);
    SaveState();
    LayerEntry entry;
    entry.tile = true;
    XMatrix cellToDevice;
    const bool usable = XMatrix::InvertAnyScale(tileMatrix, cellToDevice) && cellToDevice.IsFinite() &&
                        std::isfinite(xStep) && std::isfinite(yStep);
    OpenLayer(entry, view.Width(), view.Height(), m_Context->SurfaceScaleOf(XMatrix(cellToDevice, m_Device)),
              usable);
    entry.rect = area;
    entry.cell = view;
    entry.cellToDevice = cellToDevice;
    entry.ctm = ctm;
    entry.xStep = xStep;
    entry.yStep = yStep;
    EnterLayer(std::move(entry),
               XMatrix(XMatrix::Translate(-view.x1, -view.y1), XMatrix(1, 0, 0, -1, 0, view.Height())));
}

void XCGDrawingContext::EndTile() {
    if (m_Layers.empty() || !m_Layers.back().tile)
        return;
    const LayerEntry entry = m_Layers.back();
    m_Layers.pop_back();
    m_Context = entry.previous;
    m_Device = entry.previousDevice;
    m_FlipHeight = entry.previousFlipHeight;
    RestoreState();
    if (entry.hidden)
        return;
    // Pattern space (the layer's, y up) to the cell, to device space, to the context's default space.
    const XMatrix layerToCell(XMatrix(1, 0, 0, -1, 0, entry.cell.Height()),
                              XMatrix::Translate(entry.cell.x1, entry.cell.y1));
    const XMatrix matrix(XMatrix(layerToCell, entry.cellToDevice), m_Device);
    const std::shared_ptr<XCGLayer> layer = entry.layer;
    auto pattern = std::make_shared<XCGPattern>(XRect{0, 0, layer->Width(), layer->Height()}, matrix,
                                                entry.xStep, entry.yStep, [layer](XCGContext &cell) {
                                                    cell.DrawLayerAtPoint(*layer, XPoint{0, 0});
                                                });
    // The area is filled through the clip in force, which a stroke clip makes the stroke's outline.
    m_Context->SaveGState();
    if (const std::optional<double> flip = ApplyPointsMatrix(entry.ctm)) {
        m_Context->SetFillPattern(pattern);
        XPath area;
        area.AddRect(entry.rect);
        AppendPathFlippedAbout(area, 0, false, *flip);
    }
    m_Context->RestoreGState();
}
