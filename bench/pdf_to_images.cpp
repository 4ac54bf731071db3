// Converts the pages of one PDF file into image files through the kit's PDF-to-images entry and prints
// the page count, the result, the wall time and the peak memory. Ctrl-C cancels the conversion.
//
// pdf_to_images [--format CODE] [--resolution R] [--color-mode M] [--range F L] [--threads] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "PageRangeOptions.h"
#include "pdftoimages/PDFToImages.h"

#include <atomic>
#include <csignal>
#include <cstdio>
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

int Usage() {
    std::fputs(
        "usage: pdf_to_images [--format CODE] [--resolution R] [--color-mode M] [--range F L] [--threads] "
        "IN.pdf OUT_FOLDER\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    ImageConversion conversion;
    conversion.options.imageFormat = 7;
    conversion.options.resolution = 150;
    conversion.options.quality = 0.8;
    const auto option = [&conversion](std::string_view name, HarnessArguments &values) {
        ImageConversionOptions &options = conversion.options;
        if (name == "--resolution")
            return values.Value(options.resolution);
        if (name == "--color-mode")
            return values.Value(options.colorMode);
        if (name == "--threads") {
            conversion.useMultipleThreads = 1;
            return true;
        }
        return ReadFormatOrRangeOption(name, values, options);
    };
    const char *input = nullptr;
    const char *output = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, input, output))
        return Usage();
    conversion.sourceURL = input;
    conversion.destinationURL = output;
    Observer observer;
    conversion.progressCallback.object = &observer;
    conversion.progressCallback.selector = Observer::Progress;
    std::signal(SIGINT, OnInterrupt);

    return RunAndPrintCountedResult("pages", [&] {
        const bool converted = ConvertPDFToImages(&conversion);
        const char *result = g_Cancel.load() ? "cancelled" : converted ? "ok" : "failed";
        return CountedResult{result, static_cast<int64_t>(observer.Pages())};
    });
}
