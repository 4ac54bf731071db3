#include "imageio/ImageFileSink.h"

#include <sys/stat.h>
#include <sys/types.h>

bool ImageFileSink::Write(const void *bytes, size_t length) {
    return std::fwrite(bytes, 1, length, m_File) == length;
}

size_t ImageFileSink::Read(void *bytes, size_t length) {
    return std::fread(bytes, 1, length, m_File);
}

int64_t ImageFileSink::Seek(int64_t offset, int whence) {
    if (::fseeko(m_File, static_cast<off_t>(offset), whence) != 0)
        return -1;
    return static_cast<int64_t>(::ftello(m_File));
}

uint64_t ImageFileSink::Size() {
    struct stat info {};
    if (std::fflush(m_File) != 0 || ::fstat(::fileno(m_File), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool ImageFileSink::Finish() {
    return std::fflush(m_File) == 0 && std::ferror(m_File) == 0;
}
