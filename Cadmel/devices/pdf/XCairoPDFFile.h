// A file that a cairo PDF surface writes into through an XPDFCompressingWriter.
#pragma once

#include "pdf/XPDFCompressingWriter.h"

#include <cairo.h>
#include <cstdio>
#include <memory>

class XCairoPDFFile {
public:
    // Creates (or empties) the file at `path`; null when it cannot be created.
    static std::unique_ptr<XCairoPDFFile> Create(const char *path);
    // Closes the file.
    ~XCairoPDFFile();
    XCairoPDFFile(const XCairoPDFFile &) = delete;
    XCairoPDFFile &operator=(const XCairoPDFFile &) = delete;

    // A PDF surface whose first page is `width` by `height` units, writing into this file, which must
    // outlive it.
    cairo_surface_t *CreateSurface(double width, double height);
    // Once cairo finished the surface: writes the rest of the PDF and flushes it; false when anything
    // cairo wrote could not be written whole. Later calls return the first result.
    bool Finish();
    // The file, open for reading and writing.
    std::FILE *File() const { return m_File; }
    // Closes the file; false when that fails.
    bool Close();

private:
    XCairoPDFFile() = default;
    static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length);

    std::FILE *m_File = nullptr;
    std::unique_ptr<XPDFCompressingWriter> m_Writer;
    bool m_WriteFailed = false;
    bool m_Finished = false;
    bool m_Result = false;
};
