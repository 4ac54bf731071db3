// An offscreen layer of the drawing context: content recorded (as vectors) through a context of its
// own, over an area of a given size, to be drawn later into another context.
#pragma once

#include "cg/XCGContext.h"

#include <cairo.h>

#include <memory>

class XCGLayer {
public:
    // Null when the size is not positive, the recording (`scale` times the size) beyond cairo's range or
    // cairo cannot record. The recording is made `scale` times the size, as the surface it is drawn into
    // scales its default user space.
    static std::unique_ptr<XCGLayer> Create(double width, double height, XCGScale scale = {});
    ~XCGLayer();
    XCGLayer(const XCGLayer &) = delete;
    XCGLayer &operator=(const XCGLayer &) = delete;

    // Draws into the layer; its default user space covers (0, 0) to (width, height).
    XCGContext &Context() { return *m_Context; }
    double Width() const { return m_Context->Width(); }
    double Height() const { return m_Context->Height(); }
    // The recording, with cairo's y-down device space of the layer.
    cairo_surface_t *Surface() const { return m_Surface; }

private:
    XCGLayer() = default;

    cairo_surface_t *m_Surface = nullptr;
    cairo_t *m_Cairo = nullptr;
    std::unique_ptr<XCGContext> m_Context;
};
