#include "kit/WriteDataFile.h"

#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <system_error>

bool WriteDataFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes, bool *created) {
    if (created)
        *created = true;
    if (path == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    XSafeOutputFile output;
    std::FILE *file = output.TryOpen(path) ? std::fopen(output.WritePath().c_str(), "wbe") : nullptr;
    if (!file) {
        if (created)
            *created = false;
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fclose(file);
        output.Discard();
        return false;
    }
    return output.CloseAndCommit(file);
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
