/*
 * Opens and closes transparency groups. BeginGroup pushes a level that draws into a fresh map over
 * the group's bounds, and EndGroup composites that map onto the level below at the group's opacity
 * and blend mode, then pops it. A group opened over a knockout level is wrapped by BeginKnockout
 * at its start and by EndKnockout after its pop.
 */
#include "raster/XMDrawingContext.h"

#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"
#include "raster/XMDrawingSupport.h"

void XMDrawingContext::BeginGroup(const XRect &bounds, int32_t, int32_t, int32_t blendMode, double alpha) {
    BeginKnockout();
    XMDrawingState *parent = PushState();
    XMDrawingState &level = Top();
    const XIntRect area = XIntRect::Intersect(XRect::ToIntRect(bounds), parent->scissor);
    level.mask = nullptr;
    level.destination = XPixelMap::CreateWithBBox(parent->destination->m_ColorSpace, area, nullptr);
    // A shape map is made only for a non-normal blend mode or partial opacity. Otherwise the level
    // keeps the parent's shape, and EndGroup paints instead of blending.
    if (level.destination && (blendMode != 0 || alpha != 1)) {
        level.shape = XPixelMap::CreateWithBBox(nullptr, area, nullptr);
        if (!level.shape)
            ReleaseOwnedMaps(level, *parent);
    }
    // A failed map leaves a level that draws into the parent with an empty scissor, so nothing
    // changes and EndGroup just pops it.
    if (!level.destination || level.destination == parent->destination) {
        MakeInert(level, *parent);
        return;
    }
    level.alpha = alpha;
    level.flags = (blendMode & XMDrawingState::kBlendModeBits) | XMDrawingState::kIsolated;
    level.scissor = area;
}

void XMDrawingContext::EndGroup() {
    if (m_Top == 0)
        return;
    XMDrawingState &parent = m_Stack[m_Top - 1];
    XMDrawingState &level = Top();
    if (level.destination != parent.destination) {
        // Opacity as a truncated byte: alpha 0.5 gives 127.
        const int x = static_cast<int>(255 * level.alpha);
        const int mode = level.flags & XMDrawingState::kBlendModeBits;
        const bool isolated = level.flags & XMDrawingState::kIsolated;
        if (mode == 0 && level.shape == parent.shape)
            level.destination->Paint(parent.destination, x);
        else
            level.destination->Blend(parent.destination, x, mode, isolated, level.shape);
        if (parent.shape && level.shape != parent.shape)
            level.shape->Paint(parent.shape, x);
    }
    PopState(&parent);
    // Closes the knockout level that BeginGroup's BeginKnockout opened.
    if (Top().flags & XMDrawingState::kKnockout)
        EndKnockout();
}
