#include "cg/XCGPDFContext.h"

#include "pdf/XPDFPageBox.h"

#include <cairo-pdf.h>
#include <cerrno>
#include <utility>

namespace {

// Sizes the surface's page to `box`: the page drawn in its own units, scaled down when it was made
// smaller, with its height held in the device offset for the flip of y (XCGContext::FlipAboutDeviceOffset).
void SetPageBox(cairo_surface_t *surface, const XPDFPageBox &box) {
    cairo_pdf_surface_set_size(surface, box.width, box.height);
    cairo_surface_set_device_scale(surface, box.scale, box.scale);
    cairo_surface_set_device_offset(surface, 0, box.height);
}

} // namespace

std::unique_ptr<XCGPDFContext> XCGPDFContext::Create(const char *path, const XRect &mediaBox,
                                                     bool throughWriter) {
    if (!path)
        return nullptr;
    std::unique_ptr<XCairoPDFFile> file = XCairoPDFFile::Create(path, throughWriter);
    if (!file)
        return nullptr;
    const XPDFPageBox box = XPDFPageBox::Fit(mediaBox.Width(), mediaBox.Height());
    cairo_surface_t *surface = file->CreateSurface(box.width, box.height);
    SetPageBox(surface, box);
    cairo_t *cairo = cairo_create(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        // Nothing is written yet: cairo lacked memory.
        errno = ENOMEM;
        return nullptr;
    }
    return std::unique_ptr<XCGPDFContext>(new XCGPDFContext(std::move(file), surface, cairo, box));
}

XCGPDFContext::XCGPDFContext(std::unique_ptr<XCairoPDFFile> file, cairo_surface_t *surface, cairo_t *cairo,
                             const XPDFPageBox &box)
    : XCGContext(cairo, box.width / box.scale, box.height / box.scale), m_File(std::move(file)),
      m_Surface(surface), m_Cairo(cairo) {
    FlipAboutDeviceOffset();
}

XCGPDFContext::~XCGPDFContext() {
    Close();
    cairo_destroy(m_Cairo);
    cairo_surface_destroy(m_Surface);
}

void XCGPDFContext::BeginPage(const XRect &mediaBox) {
    if (m_Closed)
        return;
    if (m_PageOpen)
        EndPage();
    const XPDFPageBox box = XPDFPageBox::Fit(mediaBox.Width(), mediaBox.Height());
    box.ReportChange(m_PageCount + 1, mediaBox.Width(), mediaBox.Height());
    SetPageBox(m_Surface, box);
    ResetArea(box.width / box.scale, box.height / box.scale);
    m_PageOpen = true;
}

void XCGPDFContext::EndPage() {
    if (!m_PageOpen)
        return;
    ResetArea(Width(), Height());
    cairo_show_page(m_Cairo);
    m_PageOpen = false;
    ++m_PageCount;
}

bool XCGPDFContext::Close() {
    if (m_Closed)
        return m_Result;
    EndPage();
    cairo_surface_finish(m_Surface);
    m_Closed = true;
    m_MemoryExhausted = cairo_status(m_Cairo) == CAIRO_STATUS_NO_MEMORY ||
                        cairo_surface_status(m_Surface) == CAIRO_STATUS_NO_MEMORY;
    m_Result = cairo_status(m_Cairo) == CAIRO_STATUS_SUCCESS &&
               cairo_surface_status(m_Surface) == CAIRO_STATUS_SUCCESS && m_File->Finish();
    if (!m_File->Close())
        m_Result = false;
    return m_Result;
}
