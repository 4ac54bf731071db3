#include "WriteDataFile.h"

#include "stream/XSafeOutputFile.h"

#include <cstdio>

bool WriteDataFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    if (path == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    XSafeOutputFile output;
    if (!output.TryOpen(path))
        return false;
    std::FILE *file = std::fopen(output.WritePath().c_str(), "wbe");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written && output.Commit();
}
