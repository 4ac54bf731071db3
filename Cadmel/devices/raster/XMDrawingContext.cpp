#include "raster/XMDrawingContext.h"

#include "XAssert.h"
#include "pixmap/XImageScale.h"
#include "pixmap/XPixelMap.h"
#include "raster/XClippingsContext.h"
#include "raster/XMDrawingSupport.h"
#include "raster/XSpanCompositors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::unique_ptr<XMDrawingContext> XMDrawingContext::Create(XPixelMap *destination) {
    std::unique_ptr<XMDrawingContext> device(new XMDrawingContext());
    device->Init(destination);
    return device;
}

void XMDrawingContext::Init(XPixelMap *destination) {
    m_Clippings = std::make_unique<XClippingsContext>();
    m_Top = 0;
    m_Capacity = kInlineLevels;
    m_Stack = m_InlineLevels;
    m_Stack[0] = {};
    m_Stack[0].scissor = destination->GetBounds();
    m_Stack[0].destination = destination;
    m_HorizontalCache = std::make_unique<XScaleCache>();
    m_VerticalCache = std::make_unique<XScaleCache>();
}

XMDrawingContext::~XMDrawingContext() {
    while (m_Top > 0)
        PopState(&m_Stack[m_Top - 1]);
}

XMDrawingState *XMDrawingContext::PushState() {
    if (m_Capacity == m_Top + 1) {
        const int32_t capacity = m_Capacity * 2;
        auto grown = std::make_unique<XMDrawingState[]>(static_cast<size_t>(capacity));
        std::copy_n(m_Stack, m_Top + 1, grown.get());
        m_HeapStack = std::move(grown);
        m_Stack = m_HeapStack.get();
        m_Capacity = capacity;
    }
    ++m_Top;
    m_Stack[m_Top] = m_Stack[m_Top - 1];
    return &m_Stack[m_Top - 1];
}

void XMDrawingContext::PopState(XMDrawingState *parent) {
    XMDrawingState &level = m_Stack[m_Top];
    ReleaseOwnedMaps(level, *parent);
    level = {};
    --m_Top;
}

XMDrawingState &XMDrawingContext::PushMaskedLevel(const XIntRect &bounds) {
    XMDrawingState *parent = PushState();
    XMDrawingState &level = Top();
    level.mask = nullptr;
    try {
        level.mask = NewLevelMap(nullptr, bounds);
        level.destination = NewLevelMap(parent->destination->m_ColorSpace, bounds);
        if (parent->shape)
            level.shape = NewLevelMap(nullptr, bounds);
    } catch (...) {
        PopState(parent);
        throw;
    }
    level.flags = XMDrawingState::kIsolated;
    level.scissor = bounds;
    return level;
}

XMDrawingState *XMDrawingContext::BeginKnockout() {
    if (!(Top().flags & XMDrawingState::kKnockout))
        return &Top();
    XMDrawingState *knockout = PushState();
    XMDrawingState &level = Top();
    level.mask = nullptr;
    level.shape = nullptr;
    level.destination = nullptr;
    try {
        XIntRect bounds = XIntRect::Intersect(knockout->destination->GetBounds(), knockout->scissor);
        level.destination = NewLevelMap(knockout->destination->m_ColorSpace, bounds);
        if (!(knockout->flags & XMDrawingState::kIsolated)) {
            const XPixelMap *backdrop = knockout->destination;
            for (int32_t i = m_Top - 2; i >= 0; --i) {
                if (m_Stack[i].destination != knockout->destination) {
                    backdrop = m_Stack[i].destination;
                    break;
                }
            }
            backdrop->CopyRect(*level.destination, bounds);
        }
        level.shape = NewLevelMap(nullptr, level.destination->GetBounds());
    } catch (...) {
        PopState(knockout);
        throw;
    }
    level.flags &= ~XMDrawingState::kBlendModeBits;
    return &level;
}

void XMDrawingContext::EndKnockout() {
    if (m_Top == 0) {
        std::printf("unexpected knockout end");
        return;
    }
    XMDrawingState &popped = Top();
    XMDrawingState &below = m_Stack[m_Top - 1];
    if (below.flags & XMDrawingState::kKnockout) {
        const int32_t mode = below.flags & XMDrawingState::kBlendModeBits;
        if (mode != 0 || popped.shape != below.shape)
            popped.destination->Blend(below.destination, 255, mode, below.flags & XMDrawingState::kIsolated,
                                      popped.shape);
        else
            popped.destination->Paint(below.destination, 255);
        if (popped.shape != below.shape && below.shape)
            popped.shape->Paint(below.shape, 255);
    }
    PopState(&below);
}

void XMDrawingContext::DrawGlyph(const uint8_t *colour, XPixelMap &destination, const XPixelMap &mask,
                                 int32_t x, int32_t y, const XIntRect &scissor) {
    if (mask.m_Channels != 1)
        XAssertFailed("msk->GetChannels() == 1", __func__, __FILE__, __LINE__);
    const XIntRect placed = XIntRect::Translate(mask.GetBounds(), x, y);
    const XIntRect area = XIntRect::Intersect(XIntRect::Intersect(placed, scissor), destination.GetBounds());
    if (HasNoPixels(area))
        return;
    const int count = area.x2 - area.x1;
    for (int32_t row = area.y1; row < area.y2; ++row) {
        const uint8_t *coverage = mask.PixelAt(area.x1 - x, row - y);
        uint8_t *out = destination.PixelAt(area.x1, row);
        if (destination.m_ColorSpace)
            PaintSpanWithColor(out, coverage, count, colour, destination.m_Channels);
        else
            PaintSpan(out, coverage, 1, count, 255);
    }
}
