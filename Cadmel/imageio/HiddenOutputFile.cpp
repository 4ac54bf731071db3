/*
 * Implements HiddenOutputFile with POSIX calls. The constructor creates the hidden file
 * exclusively in the destination's folder and wraps it in a stream. Commit closes the stream and
 * renames the file onto the destination, and the destructor closes and unlinks whatever was not
 * committed.
 */
#include "imageio/HiddenOutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;

// A new empty file with a hidden random name in `folder`, created exclusively; -1 when none can be made.
int CreateHiddenFile(const fs::path &folder, fs::path &path) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".folivo-%016llx.tmp", random(device));
        path = folder / name;
        // O_EXCL never opens an existing file; only a name clash leads to another random name, any
        // other error ends the search at once, and after 100 clashes it gives up.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

HiddenOutputFile::HiddenOutputFile(const fs::path &destination) : m_Destination(destination) {
    if (destination.filename().empty())
        return;
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    const int fd = CreateHiddenFile(folder, m_Hidden);
    if (fd < 0) {
        m_Hidden.clear();
        return;
    }
    m_File = ::fdopen(fd, "w+b");
    // m_Hidden stays set here so the destructor still removes the file that was created.
    if (!m_File)
        ::close(fd);
}

HiddenOutputFile::~HiddenOutputFile() {
    CloseStream();
    if (!m_Committed && !m_Hidden.empty())
        ::unlink(m_Hidden.c_str());
}

bool HiddenOutputFile::CloseStream() {
    if (m_File) {
        // Failure is sticky: a later call reports the result of the first close.
        m_StreamFailed = std::fclose(m_File) != 0 || m_StreamFailed;
        m_File = nullptr;
    }
    return !m_StreamFailed;
}

bool HiddenOutputFile::Commit() {
    if (m_Hidden.empty() || !CloseStream())
        return false;
    // rename replaces an existing destination in one step.
    m_Committed = std::rename(m_Hidden.c_str(), m_Destination.c_str()) == 0;
    return m_Committed;
}
