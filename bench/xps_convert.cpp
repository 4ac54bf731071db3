// Converts one XPS file through the conversion entry and prints the page count, the result, the wall time
// and the peak memory. Ctrl-C (SIGINT) or SIGTERM cancels the conversion, which then ends as a cancelled
// conversion does, so no temporary file is left behind. Defaults are those of the conversion for viewing:
// PDF, JPEG image compression at quality 1, resolution 96, all pages. Sets the malloc thresholds of the
// application.
//
// xps_convert [--type N] [--range FIRST LAST] [--resolution R] [--compression C] [--quality Q] INPUT OUTPUT

#include "FVProgramEntry.h"
#include "convert/XPSConvert.h"

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

XProgressInfo g_Progress;

void OnInterrupt(int) {
    g_Progress.cancelRequested.store(1);
}

template <typename T> bool ParseNumber(const char *text, T &value) {
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

int Usage() {
    std::fputs("usage: xps_convert [--type N] [--range FIRST LAST] [--resolution R] [--compression C] "
               "[--quality Q] INPUT OUTPUT\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    XPStoPDFConversionSettings settings;
    settings.conversionType = kXPSConvertToPDF;
    settings.pdfImageCompression = 1;
    settings.quality = 1.0;
    settings.resolution = 96.0;
    settings.pageRangeType = kXPSAllPages;
    const char *files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--type" && hasValue) {
            if (!ParseNumber(argv[++i], settings.conversionType))
                return Usage();
        } else if (arg == "--range" && i + 2 < argc) {
            settings.pageRangeType = kXPSPageSpan;
            if (!ParseNumber(argv[++i], settings.startPage) || !ParseNumber(argv[++i], settings.endPage))
                return Usage();
        } else if (arg == "--resolution" && hasValue) {
            if (!ParseNumber(argv[++i], settings.resolution) || !(settings.resolution > 0))
                return Usage();
        } else if (arg == "--compression" && hasValue) {
            if (!ParseNumber(argv[++i], settings.pdfImageCompression))
                return Usage();
        } else if (arg == "--quality" && hasValue) {
            if (!ParseNumber(argv[++i], settings.quality))
                return Usage();
        } else if (fileCount < 2 && !arg.starts_with("--")) {
            files[fileCount++] = argv[i];
        } else {
            return Usage();
        }
    }
    if (fileCount != 2)
        return Usage();
    settings.sourceURL = files[0];
    settings.destinationURL = files[1];
    settings.progressInfo = &g_Progress;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    const auto start = std::chrono::steady_clock::now();
    const bool converted = ConvertXPSFile(&settings, nullptr);
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    const bool cancelled = converted && g_Progress.cancelRequested.load() != 0;
    const char *result = !converted ? "failed" : cancelled ? "cancelled" : "ok";
    const int64_t pages =
        converted && settings.startPage <= settings.endPage ? settings.endPage - settings.startPage + 1 : 0;
    std::printf("pages=%lld result=%s wall_ms=%lld peak_rss_kb=%ld\n", static_cast<long long>(pages), result,
                static_cast<long long>(wall.count()), usage.ru_maxrss);
    return converted && !cancelled ? 0 : 1;
}
