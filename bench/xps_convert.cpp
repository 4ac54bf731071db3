// Converts one XPS file through the conversion entry and prints the page count, the result, the wall time
// and the peak memory. Ctrl-C (SIGINT) or SIGTERM cancels the conversion, which then ends as a cancelled
// conversion does, so no temporary file is left behind. Defaults are those of the conversion for viewing:
// PDF, JPEG image compression at quality 1, resolution 96, all pages. Sets the malloc thresholds of the
// application and, where our PDF writer knows cairo, CAIRO_DEBUG_PDF (cairo leaves its streams for that
// writer to compress) and, as cairo's only user, permits the reset of cairo's font caches after the
// conversion. A conversion that left images out (the engine names each in a warning) ends "incomplete".
//
// --core-graphics writes the PDF through the page-description drawing device instead of the cairo device.
// That road reports no progress and converts every page, so its page count is read from the PDF written.
//
// --no-helper-thread makes the cairo calls of the PDF surface's command queue on the converting thread, as
// when the process can start no more threads: the queue's helper thread timed against its absence.
//
// xps_convert [--type N] [--range FIRST LAST] [--resolution R] [--compression C] [--quality Q]
//             [--core-graphics] [--no-helper-thread] INPUT OUTPUT

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ViewingSettings.h"
#include "cairo/XCairoFontCaches.h"
#include "convert/XPSConvert.h"
#include "kit/KitPDFDocument.h"
#include "pdf/XCairoCommandQueue.h"
#include "pdf/XCairoPDFFile.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

XProgressInfo g_Progress;

void OnInterrupt(int) {
    g_Progress.cancelRequested.store(1);
}

int Usage() {
    std::fputs("usage: xps_convert [--type N] [--range FIRST LAST] [--resolution R] [--compression C] "
               "[--quality Q] [--core-graphics] [--no-helper-thread] INPUT OUTPUT\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    XCairoPDFFile::LeaveStreamsToWriter();
    PermitCairoFontCacheReset();
    XPStoPDFConversionSettings settings = ViewingSettings();
    const auto option = [&settings](std::string_view name, HarnessArguments &values) {
        if (name == "--type")
            return values.Value(settings.conversionType);
        if (name == "--range") {
            settings.pageRangeType = kXPSPageSpan;
            return values.Value(settings.startPage) && values.Value(settings.endPage);
        }
        if (name == "--resolution")
            return values.Value(settings.resolution) && settings.resolution > 0;
        if (name == "--compression")
            return values.Value(settings.pdfImageCompression);
        if (name == "--quality")
            return values.Value(settings.quality);
        if (name == "--core-graphics") {
            settings.useCoreGraphicsPDF = true;
            return true;
        }
        if (name == "--no-helper-thread") {
            XCairoCommandQueue::UseHelperThreads(false);
            return true;
        }
        return false;
    };
    const char *input = nullptr;
    const char *output = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, input, output))
        return Usage();
    settings.sourceURL = input;
    settings.destinationURL = output;
    settings.progressInfo = &g_Progress;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    return RunAndPrintCountedResult("pages", [&] {
        const bool converted = ConvertXPSFile(&settings, nullptr);
        const bool cancelled = converted && g_Progress.cancelRequested.load() != 0;
        const char *result = !converted                        ? "failed"
                             : cancelled                       ? "cancelled"
                             : !settings.imagesLeftOut.empty() ? "incomplete"
                                                               : "ok";
        int64_t pages = converted && settings.startPage <= settings.endPage
                            ? settings.endPage - settings.startPage + 1
                            : 0;
        if (converted && settings.useCoreGraphicsPDF && settings.conversionType == kXPSConvertToPDF) {
            const std::shared_ptr<KitPDFDocument> written = KitPDFDocument::Open(output);
            pages = written ? written->PageCount() : 0;
        }
        return CountedResult{result, pages};
    });
}
