#include "cg/XCGPDFContext.h"

#include "pdf/XPDFPageBox.h"

#include <utility>

#include <cairo-pdf.h>

std::unique_ptr<XCGPDFContext> XCGPDFContext::Create(const char *path, const XRect &mediaBox,
                                                     const std::filesystem::path &keptFolder) {
    if (!path)
        return nullptr;
    std::unique_ptr<XCairoPDFFile> file = XCairoPDFFile::Create(path, keptFolder);
    if (!file)
        return nullptr;
    const XPDFPageBox box = XPDFPageBox::Fit(mediaBox.Width(), mediaBox.Height());
    cairo_surface_t *surface = file->CreateSurface(box.width, box.height);
    cairo_t *cairo = cairo_create(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<XCGPDFContext>(new XCGPDFContext(std::move(file), surface, cairo, box));
}

XCGPDFContext::XCGPDFContext(std::unique_ptr<XCairoPDFFile> file, cairo_surface_t *surface, cairo_t *cairo,
                             const XPDFPageBox &box)
    : XCGContext(cairo, box.width / box.scale, box.height / box.scale), m_File(std::move(file)),
      m_Surface(surface), m_Cairo(cairo) {}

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
    cairo_pdf_surface_set_size(m_Surface, box.width, box.height);
    // A page made smaller is drawn in its own units, scaled down.
    cairo_surface_set_device_scale(m_Surface, box.scale, box.scale);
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
    m_Result = cairo_status(m_Cairo) == CAIRO_STATUS_SUCCESS &&
               cairo_surface_status(m_Surface) == CAIRO_STATUS_SUCCESS && m_File->Finish();
    if (!m_File->Close())
        m_Result = false;
    return m_Result;
}
