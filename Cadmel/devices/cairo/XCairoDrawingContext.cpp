#include "cairo/XCairoDrawingContext.h"

#include "cairo/XCairoSupport.h"
#include "font/XFont.h"
#include "pdf/XCairoCommandQueue.h"
#include "pdf/XCairoPDFSurface.h"

#include <cstdio>

namespace {

constexpr size_t kTileCapacity = 4;
constexpr size_t kMaskCapacity = 100;
constexpr size_t kInitialBuckets = 10;

} // namespace

XCairoDrawingContext::XCairoDrawingContext(cairo_t *cairo, XCairoPDFSurface *surface)
    : m_Cairo(cairo), m_Navigation(surface), m_Surface(cairo_get_target(cairo)), m_FontFaces(kInitialBuckets),
      m_ImageSurfaces(kInitialBuckets), m_PageImages(kInitialBuckets) {
    if (surface && m_Surface == surface->Surface()) {
        m_Commands = &surface->Commands();
        m_Commands->EnableHelper();
    }
    m_Tiles.reserve(kTileCapacity);
    m_Masks.reserve(kMaskCapacity);
    cairo_set_antialias(m_Cairo, CAIRO_ANTIALIAS_BEST);
    cairo_set_tolerance(m_Cairo, 0.0);
}

XCairoDrawingContext::~XCairoDrawingContext() {
    const CairoUse use(*this);
    for (auto &[font, face] : m_FontFaces) {
        cairo_font_face_destroy(face);
        font->Release();
    }
    // The context, the tiles and the masks let go of the images first, so that each image's last reference
    // goes below (XCairoSurfaceRelease.h).
    while (!m_Frames.empty()) {
        if (m_Frames.back() == Frame::kState)
            cairo_restore(m_Cairo);
        else
            XReleaseCairoPattern(cairo_pop_group(m_Cairo));
        m_Frames.pop_back();
    }
    ReleaseContextSource();
    m_ImageTilePattern.reset();
    m_Tiles.clear();
    m_Masks.clear();
    for (auto &[key, surface] : m_ImageSurfaces)
        XReleaseCairoSurface(surface);
    m_PageImages.clear();
}

void XCairoDrawingContext::ReleaseContextSource() {
    cairo_set_source_rgb(m_Cairo, 0, 0, 0);
}

XCairoDrawingContext::CairoUse::CairoUse(XCairoDrawingContext &device) : m_Device(device) {
    if (device.m_Commands)
        device.m_Commands->Sync();
    ++device.m_DirectDepth;
}

bool XCairoDrawingContext::Queued() const {
    return m_Commands && m_DirectDepth == 0 && m_OpenGroups == 0 && m_Masks.empty() && m_Tiles.empty() &&
           !m_ImageTile;
}

cairo_status_t XCairoDrawingContext::Status() const {
    const CairoUse use(const_cast<XCairoDrawingContext &>(*this));
    const cairo_status_t status = cairo_status(m_Cairo);
    if (status != CAIRO_STATUS_SUCCESS)
        return status;
    return cairo_surface_status(m_Surface);
}

cairo_matrix_t XCairoDrawingContext::SurfaceTransform() {
    if (!Queued())
        return DeviceTransform(m_Cairo);
    // No group is open: the surface drawn on is the PDF surface, whose offset is 0.
    const double scale = m_Navigation->DeviceScale();
    cairo_matrix_t device;
    cairo_matrix_init_scale(&device, scale, scale);
    return device;
}

bool XCairoDrawingContext::CairoMatrix(const XMatrix &ctm, const cairo_matrix_t &device,
                                       cairo_matrix_t &out) {
    const XMatrix wanted(ctm, m_CellScale);
    const XMatrix surface(device.xx, device.yx, device.xy, device.yy, device.x0, device.y0);
    // Elements drawn one after another mostly share their matrix.
    if (!m_LastMatrix || m_LastMatrix->ctm != wanted || m_LastMatrix->device != surface) {
        cairo_matrix_t matrix;
        if (!ToCairoSurfaceMatrix(device, wanted, matrix))
            return false;
        m_LastMatrix = CheckedMatrix{wanted, surface, matrix};
    }
    out = m_LastMatrix->matrix;
    return true;
}

bool XCairoDrawingContext::ApplyMatrix(const XMatrix &ctm) {
    cairo_matrix_t matrix;
    if (!CairoMatrix(ctm, DeviceTransform(m_Cairo), matrix))
        return false;
    cairo_set_matrix(m_Cairo, &matrix);
    return true;
}

void XCairoDrawingContext::ClipToNothing() {
    const CairoUse use(*this);
    cairo_new_path(m_Cairo);
    cairo_rectangle(m_Cairo, 0, 0, 0, 0);
    cairo_clip(m_Cairo);
}

void XCairoDrawingContext::SaveState() {
    m_Frames.push_back(Frame::kState);
    ++m_StateDepth;
    if (Queued()) {
        m_Commands->Save(m_Cairo);
        return;
    }
    const CairoUse use(*this);
    cairo_save(m_Cairo);
}

void XCairoDrawingContext::Restore(int failureLines) {
    // A restore without its save, or across a group, would put the context into an error state.
    if (m_Frames.empty() || m_Frames.back() != Frame::kState) {
        for (int i = 0; i < failureLines; ++i)
            std::puts("Failed to restore");
        return;
    }
    m_Frames.pop_back();
    --m_StateDepth;
    if (Queued()) {
        m_Commands->Restore(m_Cairo, failureLines);
        return;
    }
    const CairoUse use(*this);
    cairo_restore(m_Cairo);
    if (cairo_status(m_Cairo) != CAIRO_STATUS_SUCCESS)
        ReportCairoRestoreFailure(m_Cairo, failureLines);
}

void XCairoDrawingContext::RestoreState() {
    Restore(1);
}

void XCairoDrawingContext::PopClip() {
    // Printed twice when it fails.
    Restore(2);
}

void XCairoDrawingContext::PushGroup() {
    const CairoUse use(*this);
    cairo_push_group(m_Cairo);
    m_Frames.push_back(Frame::kGroup);
    ++m_OpenGroups;
}

XCairoPatternPtr XCairoDrawingContext::PopGroup() {
    bool hasGroup = false;
    for (Frame frame : m_Frames)
        hasGroup = hasGroup || frame == Frame::kGroup;
    if (!hasGroup)
        return nullptr;
    const CairoUse use(*this);
    while (m_Frames.back() == Frame::kState) {
        m_Frames.pop_back();
        --m_StateDepth;
        cairo_restore(m_Cairo);
    }
    m_Frames.pop_back();
    --m_OpenGroups;
    XCairoPatternPtr pattern(cairo_pop_group(m_Cairo));
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return pattern;
}

void XCairoDrawingContext::ConcatMatrix(const XMatrix &m) {
    const CairoUse use(*this);
    cairo_matrix_t current;
    cairo_get_matrix(m_Cairo, &current);
    const XMatrix product(m, XMatrix(current.xx, current.yx, current.xy, current.yy, current.x0, current.y0));
    cairo_matrix_t matrix;
    if (ToCairoMatrix(product, matrix))
        cairo_set_matrix(m_Cairo, &matrix);
}

void XCairoDrawingContext::SetMatrix(const XMatrix &m) {
    const CairoUse use(*this);
    ApplyMatrix(m);
}
