/*
 * Writes or copies bytes through XSafeOutputFile, which supplies a write path and puts that file
 * in place on Commit.
 */
#include "kit/WriteDataFile.h"

#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <system_error>

bool WriteDataFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    // "-" goes straight to standard output with no temporary file, and fails unless every byte is
    // written and flushed.
    if (path == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    XSafeOutputFile output;
    if (!output.TryOpen(path))
        return false;
    std::FILE *file = std::fopen(output.WritePath().c_str(), "wbe");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked before Commit, so a failed final flush never replaces the destination.
    return std::fclose(file) == 0 && written && output.Commit();
}

bool CopyDataFile(const std::filesystem::path &source, const std::filesystem::path &path) {
    XSafeOutputFile output;
    if (!output.TryOpen(path, source))
        return false;
    std::error_code error;
    std::filesystem::copy_file(source, output.WritePath(), std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
        output.Discard();
        return false;
    }
    return output.Commit();
}
