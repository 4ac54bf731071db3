#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "color/XColorSpace.h"

void XCairoDrawingContext::BeginGroup(const XRect &, int32_t, int32_t, int32_t, double) {
    const CairoUse use(*this);
    PushGroup();
}

void XCairoDrawingContext::EndGroup() {
    const CairoUse use(*this);
    XCairoPatternPtr group = PopGroup();
    if (!group)
        return;
    cairo_set_source(m_Cairo, group.get());
    cairo_paint(m_Cairo);
    cairo_new_path(m_Cairo);
}

void XCairoDrawingContext::BeginMask(const XRect &, bool, const XColorSpace *colorSpace,
                                     std::span<const double> backdrop, int32_t kind) {
    const CairoUse use(*this);
    SaveState();
    CairoMaskEntry entry;
    entry.kind = kind;
    if (kind == kMaskSolidColor) {
        // The backdrop's alpha follows its colour components when it is given; opaque otherwise.
        double rgb[3];
        ToDeviceRGB(colorSpace, backdrop, rgb);
        const size_t components = colorSpace ? static_cast<size_t>(colorSpace->m_NComponents) : 0;
        const double alpha = backdrop.size() > components ? UnitValue(backdrop[components]) : 1.0;
        entry.pattern.reset(cairo_pattern_create_rgba(rgb[0], rgb[1], rgb[2], alpha));
    } else {
        PushGroup();
    }
    m_Masks.push_back(std::move(entry));
}

void XCairoDrawingContext::EndMask() {
    const CairoUse use(*this);
    if (m_Masks.empty() || !m_Masks.back().drawingMask)
        return;
    CairoMaskEntry &entry = m_Masks.back();
    if (entry.kind != kMaskSolidColor)
        entry.pattern = PopGroup();
    Restore();
    SaveState();
    PushGroup();
    entry.drawingMask = false;
}

void XCairoDrawingContext::PopMask() {
    const CairoUse use(*this);
    if (m_Masks.empty() || m_Masks.back().drawingMask)
        return;
    XCairoPatternPtr content = PopGroup();
    Restore();
    const CairoMaskEntry &entry = m_Masks.back();
    if (content && entry.pattern && cairo_pattern_status(entry.pattern.get()) == CAIRO_STATUS_SUCCESS) {
        cairo_set_source(m_Cairo, content.get());
        cairo_mask(m_Cairo, entry.pattern.get());
    }
    m_Masks.pop_back();
}
