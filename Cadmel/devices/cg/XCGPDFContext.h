// The drawing context of a PDF file: pages begun and ended one after another, each with its media box
// fitted into what PDF readers take (XPDFPageBox.h), written through cairo's PDF surface.
#pragma once

#include "cg/XCGContext.h"
#include "pdf/XCairoPDFFile.h"
#include "pdf/XPDFPageBox.h"

#include <cairo.h>
#include <cerrno>

#include <memory>

class XCGPDFContext : public XCGContext {
public:
    // Creates (or empties) the file at `path`, whose first page is `mediaBox`, fitted; null when the file
    // cannot be made. `throughWriter` as for XCairoPDFFile::Create.
    static std::unique_ptr<XCGPDFContext> Create(const char *path, const XRect &mediaBox,
                                                 bool throughWriter = true);
    // Closes the file when Close was not called.
    ~XCGPDFContext() override;

    // Starts a page of `mediaBox`, fitted; a page whose size had to change is reported on standard output.
    // The graphics state starts afresh. A page still open is ended first.
    void BeginPage(const XRect &mediaBox);
    void EndPage();
    int32_t PageCount() const { return m_PageCount; }
    // Ends an open page and completes the file; true when it was written whole. Later calls return the
    // first result.
    bool Close();
    // Gives the file up: cairo's further bytes are dropped and Close fails.
    void Abandon() { m_File->Abandon(); }
    // After Close failed: true when the PDF writer could not follow cairo's bytes, and what it expected
    // where (XCairoPDFFile.h).
    bool WriterFailed() const { return m_File->WriterFailed(); }
    const std::string &WriterFailure() const { return m_File->WriterFailure(); }
    // True once the surface is in error (a write that failed, among others): nothing drawn after it reaches
    // the file, and Close will fail.
    bool OutputFailed() const { return cairo_surface_status(m_Surface) != CAIRO_STATUS_SUCCESS; }
    // Why the file could not be written: the system's error number; 0 when it could, or when the failure
    // had no such cause.
    int WriteError() const { return m_File->WriteError(); }
    // After Close failed: true when cairo or the PDF writer lacked memory.
    bool MemoryExhausted() const { return m_MemoryExhausted || WriteError() == ENOMEM; }

private:
    XCGPDFContext(std::unique_ptr<XCairoPDFFile> file, cairo_surface_t *surface, cairo_t *cairo,
                  const XPDFPageBox &box);

    std::unique_ptr<XCairoPDFFile> m_File;
    cairo_surface_t *m_Surface;
    cairo_t *m_Cairo;
    bool m_PageOpen = false;
    int32_t m_PageCount = 0;
    bool m_Closed = false;
    bool m_MemoryExhausted = false;
    bool m_Result = false;
};
