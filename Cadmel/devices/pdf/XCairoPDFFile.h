// A file that a cairo PDF surface writes into: through an XPDFCompressingWriter when the writer follows
// what the running cairo writes, else as cairo writes it.
//
// The writer was made for cairo 1.16, and for cairo 1.18 with CAIRO_DEBUG_PDF set: a classic
// cross-reference table with every object at the top level. It compresses the streams cairo leaves
// uncompressed (with CAIRO_DEBUG_PDF, all of them). The bytes of another cairo release, and those of
// cairo 1.18 without that variable (object streams), pass through unchanged, compressed by cairo.
//
// What the writer takes from cairo's bytes depends on the data in them (a stream's end is found by
// reading), so while the writer works cairo's bytes are also kept as they are in an unnamed file beside the
// output (not in the temporary folder, which may be held in memory). When the writer cannot follow them,
// the file becomes those bytes, as when they pass through, and Finish says so in a warning on standard
// output that names what the writer expected and where.
#pragma once

#include "XException.h"
#include "pdf/XPDFCompressingWriter.h"

#include <cairo.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

class XCairoPDFFile {
public:
    // Creates (or empties) the file at `path`; null when it cannot be created. cairo's bytes are kept in
    // `keptFolder`, by default the folder of `path`; where no file can be made there they pass through.
    static std::unique_ptr<XCairoPDFFile> Create(const char *path,
                                                 const std::filesystem::path &keptFolder = {});
    // True when the writer was made for the cairo release `version` (as cairo_version() gives it).
    static bool WriterKnowsCairo(int version);
    // True when files made now go through the writer (see the top of this file).
    static bool WriterFollowsCairo();
    // For program entries, before any thread starts: sets CAIRO_DEBUG_PDF when the running cairo is one the
    // writer knows, so that cairo leaves its streams uncompressed and the writer compresses them (faster,
    // and beside cairo's thread); false, and nothing set, for another cairo.
    static bool LeaveStreamsToWriter();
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
    // True when the file holds the writer's output, false when it holds cairo's bytes as cairo wrote them
    // (known for sure once Finish returned).
    bool ThroughWriter() const { return m_ThroughWriter; }
    // When the writer could not follow cairo's bytes: what it expected and where; else empty.
    const std::string &WriterFailure() const { return m_WriterFailure; }
    // The file, open for reading and writing.
    std::FILE *File() const { return m_File; }
    // Closes the file; false when that fails.
    bool Close();

private:
    XCairoPDFFile() = default;
    static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length);
    // Stops the writer after it failed; the file is made of the kept bytes at Finish.
    void LeaveWriter();
    // Replaces what the writer wrote with cairo's bytes as kept; false when that fails.
    bool WriteKeptBytes();

    std::FILE *m_File = nullptr;
    std::unique_ptr<XPDFCompressingWriter> m_Writer;
    // cairo's bytes as written, while the writer works.
    std::FILE *m_Kept = nullptr;
    std::string m_WriterFailure;
    bool m_ThroughWriter = false;
    bool m_WriteFailed = false;
    bool m_Finished = false;
    bool m_Result = false;
};
