// Fixtures for the stream tests: a patterned byte sequence and a temporary file holding bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Byte i of a test source; 251 is prime, so window boundaries never line up with the pattern.
inline uint8_t PatternByte(int64_t i) {
    return static_cast<uint8_t>(i % 251);
}

inline std::vector<uint8_t> PatternBytes(int64_t n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] = PatternByte(i);
    return bytes;
}

// A file in the temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t> &bytes) {
        const char *dir = std::getenv("TMPDIR");
        m_Path = std::string(dir && *dir ? dir : "/tmp") + "/streamtest-XXXXXX";
        int fd = mkstemp(m_Path.data());
        if (fd < 0)
            std::abort();
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
            if (k <= 0)
                std::abort();
            done += static_cast<size_t>(k);
        }
        close(fd);
    }
    ~TempFile() { unlink(m_Path.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const char *Path() const { return m_Path.c_str(); }

private:
    std::string m_Path;
};
