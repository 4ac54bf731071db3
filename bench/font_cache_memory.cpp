// Converts one XPS file to PDF many times in one process and prints the resident memory after every N
// conversions, to show whether the fonts of finished conversions stay in memory. The harness is the only
// cairo user, so it permits the reset of cairo's font caches after each conversion; --keep-font-caches
// leaves cairo's caches as they are, for comparison. Converts with the settings for viewing. Sets the malloc
// thresholds of the application. With OUTPUT standard output, only the PDFs go there (one a conversion) and
// the memory lines go to standard error.
//
// font_cache_memory [--rounds R] [--every N] [--keep-font-caches] INPUT OUTPUT

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "ViewingSettings.h"
#include "cairo/XCairoFontCaches.h"
#include "convert/XPSConvert.h"
#include "pdf/XCairoPDFFile.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// VmRSS of /proc/self/status in kB; -1 when it cannot be read.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("VmRSS:"))
            continue;
        const size_t digits = line.find_first_of("0123456789");
        long value = -1;
        if (digits != std::string::npos &&
            ParseNumber(line.substr(digits, line.find(' ', digits) - digits).c_str(), value))
            return value;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv,
                             "font_cache_memory [--rounds R] [--every N] [--keep-font-caches] INPUT OUTPUT");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    XCairoPDFFile::LeaveStreamsToWriter();
    int rounds = 400;
    int every = 25;
    bool keepCaches = false;
    const auto option = [&](std::string_view name, HarnessArguments &values) {
        if (name == "--rounds")
            return values.Value(rounds) && rounds > 0;
        if (name == "--every")
            return values.Value(every) && every > 0;
        if (name == "--keep-font-caches") {
            keepCaches = true;
            return true;
        }
        return false;
    };
    const char *input = nullptr;
    const char *named = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, input, named))
        return usage.Wrong();
    const std::string output = KeepStandardOutputForFile(named);
    if (!keepCaches)
        PermitCairoFontCacheReset();

    std::printf("conversions rss_kb\n0 %ld\n", ResidentKilobytes());
    for (int round = 1; round <= rounds; ++round) {
        XPStoPDFConversionSettings settings = ViewingSettings();
        settings.sourceURL = input;
        settings.destinationURL = output;
        if (!ConvertXPSFile(&settings, nullptr)) {
            std::fprintf(stderr, "conversion %d failed\n", round);
            return 1;
        }
        if (round % every == 0 || round == rounds)
            std::printf("%d %ld\n", round, ResidentKilobytes());
        std::fflush(stdout);
    }
    return 0;
}
