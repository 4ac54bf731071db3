// Conversions of small packages written to a scratch folder: the settings record, the files a run left
// behind, a run under a file-size limit that stands in for a full disk, and a fixture that keeps what a
// run printed.
#pragma once

#include "FileBytes.h"
#include "ScratchFolder.h"
#include "convert/XPSConvert.h"
#include "stream/ZipWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace ConversionFixtures {

using ::FileNames;

namespace fs = std::filesystem;

// Settings converting `source` into `destination` with the given type, all pages.
inline XPStoPDFConversionSettings Settings(const fs::path &source, const fs::path &destination,
                                           int32_t conversionType) {
    XPStoPDFConversionSettings settings{};
    settings.conversionType = conversionType;
    settings.quality = 0.9;
    settings.resolution = 96;
    settings.sourceURL = source;
    settings.destinationURL = destination;
    return settings;
}

// Runs ConvertXPSFile in a child process whose files may not grow beyond `limit` bytes; true when the
// child's conversion reported success.
inline bool ConvertWithFileSizeLimit(XPStoPDFConversionSettings settings, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const bool converted = ConvertXPSFile(&settings, nullptr);
        ::_exit(converted ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        throw std::runtime_error("conversion child failed");
    return WEXITSTATUS(status) == 0;
}

// A scratch folder for the packages and their output, and conversions whose printed text is kept.
class DriverTest : public ::testing::Test {
protected:
    bool Convert(XPStoPDFConversionSettings &settings) {
        testing::internal::CaptureStdout();
        const bool converted = ConvertXPSFile(&settings, nullptr);
        m_Printed = testing::internal::GetCapturedStdout();
        return converted;
    }

    ScratchFolder m_Folder;
    std::string m_Printed;
};

} // namespace ConversionFixtures
