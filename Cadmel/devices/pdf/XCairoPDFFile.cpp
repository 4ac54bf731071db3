#include "pdf/XCairoPDFFile.h"

#include <cairo-pdf.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

bool XCairoPDFFile::WriterKnowsCairo(int version) {
    const int release = version / 100;
    return release == CAIRO_VERSION_ENCODE(1, 16, 0) / 100 || release == CAIRO_VERSION_ENCODE(1, 18, 0) / 100;
}

bool XCairoPDFFile::WriterFollowsCairo() {
    const int version = cairo_version();
    if (!WriterKnowsCairo(version))
        return false;
    // cairo 1.18 writes object streams and a cross-reference stream unless CAIRO_DEBUG_PDF is set.
    return version < CAIRO_VERSION_ENCODE(1, 17, 0) || std::getenv("CAIRO_DEBUG_PDF") != nullptr;
}

bool XCairoPDFFile::LeaveStreamsToWriter() {
    if (!WriterKnowsCairo(cairo_version()))
        return false;
    ::setenv("CAIRO_DEBUG_PDF", "1", 1);
    return true;
}

std::unique_ptr<XCairoPDFFile> XCairoPDFFile::Create(const char *path, bool throughWriter) {
    std::unique_ptr<XCairoPDFFile> file(new XCairoPDFFile());
    // "e": the descriptor is not inherited by child processes.
    file->m_File = std::fopen(path, "w+be");
    if (!file->m_File)
        return nullptr;
    file->m_Held = std::make_unique<char[]>(kHeldBytes);
    file->m_ThroughWriter = throughWriter && WriterFollowsCairo();
    if (file->m_ThroughWriter)
        file->m_Writer = std::make_unique<XPDFCompressingWriter>(file->m_File);
    return file;
}

XCairoPDFFile::~XCairoPDFFile() {
    Close();
}

cairo_surface_t *XCairoPDFFile::CreateSurface(double width, double height) {
    return cairo_pdf_surface_create_for_stream(Write, this, width, height);
}

cairo_status_t XCairoPDFFile::Write(void *closure, const unsigned char *data, unsigned int length) {
    auto *file = static_cast<XCairoPDFFile *>(closure);
    if (length <= kHeldBytes - file->m_HeldLength && !file->m_WriteFailed) {
        std::memcpy(file->m_Held.get() + file->m_HeldLength, data, length);
        file->m_HeldLength += length;
        return CAIRO_STATUS_SUCCESS;
    }
    const std::string_view bytes(reinterpret_cast<const char *>(data), length);
    // What is not held goes on with the bytes before it.
    if (file->m_WriteFailed || !file->HandOn(bytes.size() < kHeldBytes ? std::string_view() : bytes))
        return CAIRO_STATUS_WRITE_ERROR;
    if (bytes.size() < kHeldBytes) {
        std::memcpy(file->m_Held.get(), data, length);
        file->m_HeldLength = length;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool XCairoPDFFile::HandOn(std::string_view bytes) {
    const std::string_view held(m_Held.get(), m_HeldLength);
    m_HeldLength = 0;
    if (!m_Writer) {
        for (const std::string_view piece : {held, bytes})
            if (std::fwrite(piece.data(), 1, piece.size(), m_File) != piece.size()) {
                m_WriteFailed = true;
                return false;
            }
        return true;
    }
    // Nothing is thrown through cairo.
    try {
        for (const std::string_view piece : {held, bytes})
            if (!piece.empty())
                m_Writer->Write(piece);
        return true;
    } catch (const XException &failure) {
        LeaveWriter(failure.code);
    } catch (...) {
        LeaveWriter(0);
    }
    // cairo stops writing.
    return false;
}

void XCairoPDFFile::LeaveWriter(int code) {
    m_WriteFailed = true;
    m_WriterFailed = code == kPDFOutputUnrecognised;
    if (m_WriterFailed)
        m_WriterFailure = m_Writer->Failure();
    // Stops the writer's threads.
    m_Writer.reset();
}

bool XCairoPDFFile::Finish() {
    if (m_Finished)
        return m_Result;
    m_Finished = true;
    if (!m_WriteFailed && HandOn({}) && m_Writer) {
        try {
            m_Writer->Finish();
            m_Result = true;
        } catch (const XException &failure) {
            LeaveWriter(failure.code);
        } catch (...) {
            LeaveWriter(0);
        }
    } else if (!m_WriteFailed) {
        m_Result = std::fflush(m_File) == 0;
    }
    // Stops the writer's threads.
    m_Writer.reset();
    return m_Result;
}

bool XCairoPDFFile::Close() {
    if (!m_File)
        return true;
    m_Writer.reset();
    const bool closed = std::fclose(m_File) == 0;
    m_File = nullptr;
    return closed;
}
