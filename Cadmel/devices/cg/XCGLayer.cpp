#include "cg/XCGLayer.h"

#include "cairo/XCairoSupport.h"

std::unique_ptr<XCGLayer> XCGLayer::Create(double width, double height, XCGScale scale) {
    // The recording's size, not the layer's, is what cairo keeps.
    if (!(width > 0 && height > 0) || !(scale.x > 0 && scale.y > 0) || !IsCairoValue(scale.x) ||
        !IsCairoValue(scale.y) || !IsCairoValue(width * scale.x) || !IsCairoValue(height * scale.y))
        return nullptr;
    std::unique_ptr<XCGLayer> layer(new XCGLayer());
    const cairo_rectangle_t extents{0, 0, width * scale.x, height * scale.y};
    layer->m_Surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_surface_set_device_scale(layer->m_Surface, scale.x, scale.y);
    layer->m_Cairo = cairo_create(layer->m_Surface);
    if (cairo_status(layer->m_Cairo) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    layer->m_Context = std::make_unique<XCGContext>(layer->m_Cairo, width, height);
    return layer;
}

XCGLayer::~XCGLayer() {
    m_Context.reset();
    if (m_Cairo)
        cairo_destroy(m_Cairo);
    if (m_Surface)
        cairo_surface_destroy(m_Surface);
}
