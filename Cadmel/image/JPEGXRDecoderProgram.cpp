#include "image/JPEGXRDecoderProgram.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string JPEGXRDecoderProgramPath() {
    if (const char *fromEnvironment = std::getenv("FOLIVO_JPEGXR_DECODER");
        fromEnvironment && *fromEnvironment)
        return IsExecutableFile(fromEnvironment) ? fromEnvironment : std::string();

    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path folder = executable.parent_path();
        for (const fs::path &candidate : {folder / kJPEGXRDecoderProgramName,
                                          folder / ".." / "libexec" / "folivo" / kJPEGXRDecoderProgramName})
            if (IsExecutableFile(candidate))
                return candidate.lexically_normal().string();
    }
#ifdef FOLIVO_JPEGXR_DECODER_DEFAULT
    if (IsExecutableFile(FOLIVO_JPEGXR_DECODER_DEFAULT))
        return FOLIVO_JPEGXR_DECODER_DEFAULT;
#endif
    return {};
}
