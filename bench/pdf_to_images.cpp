// Converts the pages of one PDF file into image files through the kit's PDF-to-images entry and prints
// the page count, the result, the wall time and the peak memory. Ctrl-C cancels the conversion.
//
// pdf_to_images [--format CODE] [--resolution R] [--color-mode M] [--range F L] [--threads] IN.pdf OUT_FOLDER

#include "PDFToImages.h"

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

namespace {

std::atomic<bool> g_Cancel{false};

void OnInterrupt(int) {
    g_Cancel.store(true);
}

class Observer : public ProgressTarget {
public:
    bool IsConversionCancelled() override { return g_Cancel.load(); }
    static void Progress(ProgressTarget *target, int64_t page) {
        auto *observer = static_cast<Observer *>(target);
        const std::lock_guard<std::mutex> lock(observer->m_Mutex);
        observer->m_Pages.insert(page);
    }
    size_t Pages() {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Pages.size();
    }

private:
    std::mutex m_Mutex;
    std::set<int64_t> m_Pages;
};

template <typename T> bool ParseNumber(const char *text, T &value) {
    const char *end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

int Usage() {
    std::fputs(
        "usage: pdf_to_images [--format CODE] [--resolution R] [--color-mode M] [--range F L] [--threads] "
        "IN.pdf OUT_FOLDER\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ImageConversion conversion;
    conversion.options.imageFormat = 7;
    conversion.options.resolution = 150;
    conversion.options.quality = 0.8;
    const char *files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--format" && hasValue) {
            if (!ParseNumber(argv[++i], conversion.options.imageFormat))
                return Usage();
        } else if (arg == "--resolution" && hasValue) {
            if (!ParseNumber(argv[++i], conversion.options.resolution))
                return Usage();
        } else if (arg == "--color-mode" && hasValue) {
            if (!ParseNumber(argv[++i], conversion.options.colorMode))
                return Usage();
        } else if (arg == "--range" && i + 2 < argc) {
            conversion.options.pageRangeType = 2;
            if (!ParseNumber(argv[++i], conversion.options.firstPage) ||
                !ParseNumber(argv[++i], conversion.options.lastPage))
                return Usage();
        } else if (arg == "--threads") {
            conversion.useMultipleThreads = 1;
        } else if (fileCount < 2 && !arg.starts_with("--")) {
            files[fileCount++] = argv[i];
        } else {
            return Usage();
        }
    }
    if (fileCount != 2)
        return Usage();
    conversion.sourceURL = files[0];
    conversion.destinationURL = files[1];
    Observer observer;
    conversion.progressCallback.object = &observer;
    conversion.progressCallback.selector = Observer::Progress;
    std::signal(SIGINT, OnInterrupt);

    const auto start = std::chrono::steady_clock::now();
    const bool converted = ConvertPDFToImages(&conversion);
    const auto wall = std::chrono::steady_clock::now() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char *result = g_Cancel.load() ? "cancelled" : converted ? "ok" : "failed";
    std::printf("pages=%zu result=%s wall_ms=%lld peak_rss_kb=%ld\n", observer.Pages(), result,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()),
                usage.ru_maxrss);
    return converted && !g_Cancel.load() ? 0 : 1;
}
