#include "pdf/XCairoPDFFile.h"

#include <cairo-pdf.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// A file without a name in `folder`, gone when closed; null when none can be made there.
std::FILE *OpenUnnamedFile(const std::filesystem::path &folder) {
    const std::string path = folder.empty() ? std::string(".") : folder.string();
    int descriptor = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        std::string name = path + "/.folivo-kept-XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0)
            ::unlink(name.c_str());
    }
    if (descriptor < 0)
        return nullptr;
    std::FILE *file = ::fdopen(descriptor, "w+b");
    if (!file)
        ::close(descriptor);
    return file;
}

} // namespace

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

std::unique_ptr<XCairoPDFFile> XCairoPDFFile::Create(const char *path,
                                                     const std::filesystem::path &keptFolder) {
    std::unique_ptr<XCairoPDFFile> file(new XCairoPDFFile());
    // "e": the descriptor is not inherited by child processes.
    file->m_File = std::fopen(path, "w+be");
    if (!file->m_File)
        return nullptr;
    // Without a place for cairo's bytes, they pass through.
    if (WriterFollowsCairo())
        file->m_Kept =
            OpenUnnamedFile(keptFolder.empty() ? std::filesystem::path(path).parent_path() : keptFolder);
    file->m_ThroughWriter = file->m_Kept != nullptr;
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
    if (file->m_WriteFailed)
        return CAIRO_STATUS_WRITE_ERROR;
    if (std::fwrite(data, 1, length, file->m_Kept ? file->m_Kept : file->m_File) != length) {
        file->m_WriteFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    if (!file->m_Writer)
        return CAIRO_STATUS_SUCCESS;
    // Nothing is thrown through cairo.
    try {
        file->m_Writer->Write(std::string_view(reinterpret_cast<const char *>(data), length));
    } catch (const XException &failure) {
        if (failure.code != kPDFOutputUnrecognised) {
            file->m_WriteFailed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        file->LeaveWriter();
    } catch (...) {
        file->m_WriteFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void XCairoPDFFile::LeaveWriter() {
    m_WriterFailure = m_Writer->Failure();
    // Stops the writer's threads.
    m_Writer.reset();
    m_ThroughWriter = false;
}

bool XCairoPDFFile::WriteKeptBytes() {
    // What the writer wrote is dropped.
    std::fflush(m_File);
    std::clearerr(m_File);
    if (::ftruncate(fileno(m_File), 0) != 0 || std::fseek(m_File, 0, SEEK_SET) != 0 ||
        std::fseek(m_Kept, 0, SEEK_SET) != 0)
        return false;
    std::string buffer(256 * 1024, '\0');
    while (true) {
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), m_Kept);
        if (read > 0 && std::fwrite(buffer.data(), 1, read, m_File) != read)
            return false;
        if (read < buffer.size())
            break;
    }
    return !std::ferror(m_Kept) && std::fflush(m_File) == 0;
}

bool XCairoPDFFile::Finish() {
    if (m_Finished)
        return m_Result;
    m_Finished = true;
    if (!m_WriteFailed && m_Writer) {
        try {
            m_Writer->Finish();
            m_Result = true;
        } catch (const XException &failure) {
            if (failure.code == kPDFOutputUnrecognised)
                LeaveWriter();
        } catch (...) {
        }
    }
    if (!m_WriteFailed && !m_Writer) {
        if (!m_WriterFailure.empty())
            std::printf(
                "warning: the PDF writer could not follow cairo's output (%s); the file holds cairo's "
                "bytes as written\n",
                m_WriterFailure.c_str());
        m_Result = m_Kept ? WriteKeptBytes() : std::fflush(m_File) == 0;
    }
    // Stops the writer's threads.
    m_Writer.reset();
    if (m_Kept) {
        std::fclose(m_Kept);
        m_Kept = nullptr;
    }
    return m_Result;
}

bool XCairoPDFFile::Close() {
    if (!m_File)
        return true;
    m_Writer.reset();
    if (m_Kept) {
        std::fclose(m_Kept);
        m_Kept = nullptr;
    }
    const bool closed = std::fclose(m_File) == 0;
    m_File = nullptr;
    return closed;
}
