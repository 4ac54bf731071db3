// A file that a cairo PDF surface writes into: through an XPDFCompressingWriter when the writer follows
// what the running cairo writes, else as cairo writes it.
//
// The writer was made for cairo 1.16, and for cairo 1.18 with CAIRO_DEBUG_PDF set: a classic
// cross-reference table with every object at the top level. It compresses the streams cairo leaves
// uncompressed (with CAIRO_DEBUG_PDF, all of them). The bytes of another cairo release, and those of
// cairo 1.18 without that variable (object streams), pass through unchanged, compressed by cairo.
//
// What the writer takes from cairo's bytes depends on the data in them (a stream's end is found by
// reading), so it may fail to follow them. Nothing of cairo's bytes is kept for that case: cairo is
// stopped with a write error, Finish fails and WriterFailed says why, and the caller makes the file again
// with the bytes passing through (Create with `throughWriter` false). The destination's path only names
// the file to write: a descriptor's path (/proc/self/fd/N, /dev/fd/N) goes through the writer as any other.
#pragma once

#include "XException.h"
#include "pdf/XPDFCompressingWriter.h"

#include <atomic>
#include <cairo.h>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class XCairoPDFFile {
public:
    // Creates (or empties) the file at `path`; null when it cannot be created. cairo's bytes go through
    // the writer when `throughWriter` is set and the writer follows the running cairo, else they pass
    // through.
    static std::unique_ptr<XCairoPDFFile> Create(const char *path, bool throughWriter = true);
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
    // cairo wrote could not be written whole, or the writer could not follow it. Later calls return the
    // first result.
    bool Finish();
    // True when cairo's bytes go through the writer.
    bool ThroughWriter() const { return m_ThroughWriter; }
    // True once the writer could not follow cairo's bytes: the file is not whole, and the PDF can be made
    // again with them passing through.
    bool WriterFailed() const { return m_WriterFailed; }
    // Then: what the writer expected and where (empty when it could not say).
    const std::string &WriterFailure() const { return m_WriterFailure; }
    // Why the file could not be written, flushed or closed: the system's error number (ENOMEM when the
    // writer lacked memory); 0 when it could, or when the failure had no such cause.
    int WriteError() const { return m_WriteError; }
    // The file, open for reading and writing.
    std::FILE *File() const { return m_File; }
    // Closes the file; false when that fails.
    bool Close();
    // Once `flag` (which must outlive this object) is non-zero, the file is given up as Abandon does, at
    // cairo's next write.
    void SetCancelFlag(const std::atomic<int32_t> *flag) { m_Cancel = flag; }
    // Takes no more of cairo's bytes (cairo gets a write error) and stops the writer; Finish then fails.
    // Called where cairo writes, or while it does not.
    void Abandon();
    // Has the file given up at cairo's next write; safe while cairo writes on another thread.
    void RequestAbandon() { m_AbandonRequested.store(true); }
    // True once the file was given up.
    bool Abandoned() const { return m_Abandoned.load(); }

private:
    // cairo writes a few bytes at a time: they are held until this many have come, then handed on at once.
    static constexpr size_t kHeldBytes = 64 * 1024;

    XCairoPDFFile() = default;
    static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length);
    // Write for what is not a few bytes that fit.
    cairo_status_t WriteLonger(const unsigned char *data, unsigned int length);
    // Hands on the held bytes, then `bytes` (which the caller may leave empty); false when that failed.
    bool HandOn(std::string_view bytes);
    // Stops the writer after it threw `code`.
    void LeaveWriter(int code);

    std::FILE *m_File = nullptr;
    std::unique_ptr<XPDFCompressingWriter> m_Writer;
    std::unique_ptr<char[]> m_Held;
    size_t m_HeldLength = 0;
    std::string m_WriterFailure;
    bool m_ThroughWriter = false;
    bool m_WriterFailed = false;
    bool m_WriteFailed = false;
    int m_WriteError = 0;
    bool m_Finished = false;
    bool m_Result = false;
    const std::atomic<int32_t> *m_Cancel = nullptr;
    std::atomic<bool> m_AbandonRequested{false};
    std::atomic<bool> m_Abandoned{false};
};
