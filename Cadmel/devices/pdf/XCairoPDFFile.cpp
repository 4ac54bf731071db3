/*
 * Buffers the bytes a cairo PDF surface writes and hands them on in large pieces, either straight
 * to the stdio file or through an XPDFCompressingWriter. Write takes each short piece into the
 * held buffer. WriteLonger hands that buffer on through HandOn when a piece does not fit, and it
 * also notices cancellation and abandonment. Any failure sets m_WriteFailed, and from then on
 * every write returns a write error, so cairo stops. Finish hands on what is held and completes
 * the writer or flushes the file, once; Close releases the writer before it closes the file.
 */
#include "pdf/XCairoPDFFile.h"

#include <cairo-pdf.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

// CAIRO_VERSION_ENCODE gives major*10000 + minor*100 + micro, so dividing by 100 drops the micro
// release. 1.18.2 is 11802, whose 118 matches 1.18.0's; 1.17.x gives 117 and matches neither.
bool XCairoPDFFile::WriterKnowsCairo(int version) {
    const int release = version / 100;
    return release == CAIRO_VERSION_ENCODE(1, 16, 0) / 100 || release == CAIRO_VERSION_ENCODE(1, 18, 0) / 100;
}

bool XCairoPDFFile::WriterFollowsCairo() {
    // An unknown release passes its bytes through whatever the variable says. Among the known
    // ones, a version below 1.17.0 can only be 1.16.x, which needs no variable.
    const int version = cairo_version();
    if (!WriterKnowsCairo(version))
        return false;
    // cairo 1.18 writes object streams and a cross-reference stream unless CAIRO_DEBUG_PDF is set.
    return version < CAIRO_VERSION_ENCODE(1, 17, 0) || std::getenv("CAIRO_DEBUG_PDF") != nullptr;
}

bool XCairoPDFFile::LeaveStreamsToWriter() {
    // Only a known release gets the variable; setenv's last argument 1 replaces any value already
    // in the environment.
    if (!WriterKnowsCairo(cairo_version()))
        return false;
    ::setenv("CAIRO_DEBUG_PDF", "1", 1);
    return true;
}

std::unique_ptr<XCairoPDFFile> XCairoPDFFile::Create(const char *path, bool throughWriter) {
    std::unique_ptr<XCairoPDFFile> file(new XCairoPDFFile());
    // "e": the descriptor is not inherited by child processes.
    file->m_File = std::fopen(path, "w+be");
    // On this return the unique_ptr frees the object, and its destructor's Close finds no file and
    // does nothing.
    if (!file->m_File)
        return nullptr;
    file->m_Held = std::make_unique<char[]>(kHeldBytes);
    // throughWriter only asks for the writer: it is used only when it also follows the running
    // cairo, so ThroughWriter can be false after true was asked.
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

namespace {

// Copies `length` bytes, at most 16, without a call: cairo writes a word or a number at a time.
void CopyShort(char *to, const unsigned char *from, size_t length) {
    // Two overlapping 8-byte copies cover any length from 8 to 16: 11 bytes copy bytes 0 to 7,
    // then 3 to 10; at 16 the two copies just meet.
    if (length >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    } else if (length > 0) {
        // For 1 to 3 bytes, the first, middle and last byte: 3 copies bytes 0, 1 and 2; 2 writes
        // byte 1 twice; 1 writes byte 0 three times.
        to[0] = static_cast<char>(from[0]);
        to[length / 2] = static_cast<char>(from[length / 2]);
        to[length - 1] = static_cast<char>(from[length - 1]);
    }
}

} // namespace

cairo_status_t XCairoPDFFile::Write(void *closure, const unsigned char *data, unsigned int length) {
    auto *file = static_cast<XCairoPDFFile *>(closure);
    const size_t held = file->m_HeldLength;
    // This path looks at neither the cancel flag nor an abandon request; they are seen at the next
    // write that takes WriteLonger, at the latest once the held buffer is full. m_WriteFailed
    // sends every write there after a failure, so cairo keeps getting the error.
    if (length <= 16 && length <= kHeldBytes - held && !file->m_WriteFailed) {
        CopyShort(file->m_Held.get() + held, data, length);
        file->m_HeldLength = held + length;
        return CAIRO_STATUS_SUCCESS;
    }
    return file->WriteLonger(data, length);
}

cairo_status_t XCairoPDFFile::WriteLonger(const unsigned char *data, unsigned int length) {
    // Abandon sets m_WriteFailed, so the check below returns the error at once.
    if (m_AbandonRequested.load(std::memory_order_relaxed) ||
        (m_Cancel && m_Cancel->load(std::memory_order_relaxed) != 0))
        Abandon();
    if (m_WriteFailed)
        return CAIRO_STATUS_WRITE_ERROR;
    // A longer piece that fits is held too, so pieces stay joined until the buffer is full.
    if (length <= kHeldBytes - m_HeldLength) {
        std::memcpy(m_Held.get() + m_HeldLength, data, length);
        m_HeldLength += length;
        return CAIRO_STATUS_SUCCESS;
    }
    const std::string_view bytes(reinterpret_cast<const char *>(data), length);
    // What is not held goes on with the bytes before it.
    if (!HandOn(bytes.size() < kHeldBytes ? std::string_view() : bytes))
        return CAIRO_STATUS_WRITE_ERROR;
    // A piece smaller than the buffer starts the next held run: with 60000 bytes held and 8000
    // coming, the 60000 go on and the 8000 are held. A piece of 64 KiB or more goes on straight
    // after the held bytes.
    if (bytes.size() < kHeldBytes) {
        std::memcpy(m_Held.get(), data, length);
        m_HeldLength = length;
    }
    return CAIRO_STATUS_SUCCESS;
}

bool XCairoPDFFile::HandOn(std::string_view bytes) {
    const std::string_view held(m_Held.get(), m_HeldLength);
    // The length is cleared before the bytes are handed on, so after a failure the held bytes are
    // dropped rather than offered again. The view still reads the buffer, which nothing fills
    // meanwhile.
    m_HeldLength = 0;
    if (!m_Writer) {
        for (const std::string_view piece : {held, bytes})
            if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), m_File) != piece.size()) {
                // errno is read at once, before any other call can change it.
                m_WriteError = errno;
                m_WriteFailed = true;
                return false;
            }
        return true;
    }
    // Nothing is thrown through cairo.
    try {
        // Each kind of exception goes to LeaveWriter with its own code, and any other exception
        // gives 0, so no exception leaves through cairo's callback.
        for (const std::string_view piece : {held, bytes})
            if (!piece.empty())
                m_Writer->Write(piece);
        return true;
    } catch (const XException &failure) {
        LeaveWriter(failure.code);
    } catch (const std::bad_alloc &) {
        LeaveWriter(kAllocationFailed);
    } catch (...) {
        LeaveWriter(0);
    }
    // cairo stops writing.
    return false;
}

void XCairoPDFFile::LeaveWriter(int code) {
    m_WriteFailed = true;
    // These are read before the writer is reset below, because WriteError and Failure come from
    // the writer itself.
    m_WriteError = code == kAllocationFailed ? ENOMEM : m_Writer->WriteError();
    // Only an output the writer could not follow counts as WriterFailed, which lets the caller
    // make the file again with the bytes passing through.
    m_WriterFailed = code == kPDFOutputUnrecognised;
    if (m_WriterFailed)
        m_WriterFailure = m_Writer->Failure();
    // Stops the writer's threads.
    m_Writer.reset();
}

void XCairoPDFFile::Abandon() {
    m_Abandoned = true;
    m_WriteFailed = true;
    // Held bytes are dropped, not handed on: nothing more of cairo's output reaches the file.
    m_HeldLength = 0;
    // Stops the writer's threads.
    m_Writer.reset();
}

bool XCairoPDFFile::Finish() {
    // A second call returns the first result and does not hand on or flush again.
    if (m_Finished)
        return m_Result;
    m_Finished = true;
    if (m_Cancel && m_Cancel->load(std::memory_order_relaxed) != 0)
        Abandon();
    // HandOn sets m_WriteFailed when it fails. So the else branch below runs only for a file
    // without a writer whose held bytes went out.
    if (!m_WriteFailed && HandOn({}) && m_Writer) {
        try {
            m_Writer->Finish();
            m_Result = true;
        } catch (const XException &failure) {
            LeaveWriter(failure.code);
        } catch (const std::bad_alloc &) {
            LeaveWriter(kAllocationFailed);
        } catch (...) {
            LeaveWriter(0);
        }
    } else if (!m_WriteFailed) {
        // Without the writer, success also needs the bytes flushed from stdio's buffer; fflush
        // sets errno when it fails.
        m_Result = std::fflush(m_File) == 0;
        if (!m_Result)
            m_WriteError = errno;
    }
    // Stops the writer's threads.
    m_Writer.reset();
    return m_Result;
}

bool XCairoPDFFile::Close() {
    if (!m_File)
        return true;
    // The writer, which was given m_File, is destroyed and its threads stopped before the file
    // closes.
    m_Writer.reset();
    const bool closed = std::fclose(m_File) == 0;
    // An earlier error from a write or a flush is kept over the close's error.
    if (!closed && m_WriteError == 0)
        m_WriteError = errno;
    m_File = nullptr;
    return closed;
}
