// Converts one XPS file through the conversion entry and prints the page count, the result, the wall time
// and the peak memory. Defaults are those of the conversion for viewing: PDF, JPEG image compression at
// quality 1, resolution 96, all pages. Sets the malloc thresholds of the application and, where our PDF
// writer knows cairo, CAIRO_DEBUG_PDF (cairo leaves its streams for that writer to compress) and, as cairo's
// only user, permits the reset of cairo's font caches after the conversion. A conversion that left images
// out (the engine names each in a warning) ends "incomplete".
//
// A PDF or text file is written into a temporary file that takes the output's place only when the run
// ends "ok" or "incomplete", and extracted images into a hidden folder inside the output folder, from which
// they then move into it under the names the engine gives them (a number added where a name is taken):
// Ctrl-C (SIGINT), SIGTERM, SIGHUP or SIGQUIT cancels the conversion (also while the output is copied
// into a pipe), and a cancelled or failed run leaves a new name absent and an existing file as it was; a
// hidden folder that a killed run left is removed by the next run into the same folder. A closed standard
// output does not end the run: the result line is then lost, the exit status stays. The count printed is the
// pages written: 0 when nothing was. A range that selects no page (a first page below 1, or a last page
// before the first once the first is known) fails. A failure says why on standard error. When the output is
// standard output, standard output carries the output alone: the engine's messages and the result line go to
// standard error.
//
// --type takes the types the engine writes something for (0 PDF, 2 and 3 text, 4 to 8 extracted images);
// another is refused with the usage, as is any wrong argument; --help prints the usage on standard output.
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
#include "HarnessFailures.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "ViewingSettings.h"
#include "XException.h"
#include "cairo/XCairoFontCaches.h"
#include "convert/XPSConvert.h"
#include "kit/KitPDFDocument.h"
#include "pdf/XCairoCommandQueue.h"
#include "pdf/XCairoPDFFile.h"
#include "stream/OutputCopy.h"
#include "stream/StagingFolder.h"
#include "stream/XSafeOutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

XProgressInfo g_Progress;
// The last page number the conversion reported.
std::atomic<int64_t> g_LastReported{0};

void OnStop() {
    g_Progress.cancelRequested.store(1);
    EndOutputWaits();
}

void OnPage(void *, int64_t pageNumber) {
    g_LastReported.store(pageNumber);
}

constexpr char kSynopsis[] = "xps_convert [--type N] [--range FIRST LAST] [--resolution R] [--compression C] "
                             "[--quality Q] [--core-graphics] [--no-helper-thread] INPUT OUTPUT";

// The conversion types the engine writes something for.
bool IsKnownType(int32_t type) {
    return type == kXPSConvertToPDF || (type >= kXPSConvertToUTF8Text && type <= kXPSExtractBMPImages);
}

bool WritesOneFile(int32_t type) {
    return type == kXPSConvertToPDF || type == kXPSConvertToUTF8Text || type == kXPSConvertToUTF16Text;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, kSynopsis);
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    XCairoPDFFile::LeaveStreamsToWriter();
    PermitCairoFontCacheReset();
    XPStoPDFConversionSettings settings = ViewingSettings();
    const auto option = [&settings](std::string_view name, HarnessArguments &values) {
        if (name == "--type")
            return values.Value(settings.conversionType) && IsKnownType(settings.conversionType);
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
        return usage.Wrong();
    const int64_t askedFirst = settings.startPage;
    const int64_t askedLast = settings.endPage;
    const bool ranged = settings.pageRangeType == kXPSPageSpan;
    settings.sourceURL = input;
    settings.destinationURL = output;
    settings.progressInfo = &g_Progress;
    g_Progress.progressCallback = OnPage;
    CatchStopSignals(OnStop);
    const bool pdf = settings.conversionType == kXPSConvertToPDF;
    const bool oneFile = WritesOneFile(settings.conversionType);
    const bool extracts =
        settings.conversionType >= kXPSExtractJPEGImages && settings.conversionType <= kXPSExtractBMPImages;
    // The page-description road converts every page, and a type that asks for nothing reads no range.
    const bool rangeApplies = ranged && !(pdf && settings.useCoreGraphicsPDF) && (oneFile || extracts);
    // Looked at before the output is opened.
    const std::string written = oneFile ? KeepStandardOutputForFile(output) : std::string(output);
    const auto selectsNoPage = [&] {
        std::fprintf(stderr, "xps_convert: the range %lld %lld selects no page\n",
                     static_cast<long long>(askedFirst), static_cast<long long>(askedLast));
        return CountedResult{"failed", 0};
    };

    XSafeOutputFile file;
    StagingFolder staging;
    return RunAndPrintCountedResult("pages", [&] {
        if (oneFile) {
            try {
                file.Open(written, input);
            } catch (const XException &failure) {
                PrintOpenFailure("xps_convert", output, failure.code, file);
                return CountedResult{"failed", 0};
            }
            settings.destinationURL = file.WritePath();
        }
        if (rangeApplies && askedFirst < 1)
            return selectsNoPage();

        if (extracts) {
            if (!staging.Make(output, "xps_convert")) {
                PrintFolderFailure("xps_convert", output, errno, "the images");
                return CountedResult{"failed", 0};
            }
            settings.destinationURL = staging.Path();
        }

        const bool converted = ConvertXPSFile(&settings, nullptr);
        if (converted && g_Progress.cancelRequested.load() != 0)
            return CountedResult{"cancelled", 0};
        if (!converted) {
            if (settings.outputError != 0 && oneFile)
                PrintWriteFailure("xps_convert", output, settings.outputError, file);
            else if (settings.outputError != 0)
                PrintFolderFailure("xps_convert", output, settings.outputError, "the images");
            else if (settings.memoryExhausted)
                std::fprintf(stderr, "xps_convert: %s needs more memory than can be had\n", input);
            else
                std::fprintf(stderr, "xps_convert: %s could not be converted\n", input);
            return CountedResult{"failed", 0};
        }
        // The range used, now that the page count is known.
        if (rangeApplies && settings.endPage < settings.startPage)
            return selectsNoPage();
        // Every page of the range, or those before the one that stopped the conversion.
        int64_t pages = std::min(settings.endPage, g_LastReported.load()) - settings.startPage + 1;
        if (pdf && (settings.useCoreGraphicsPDF || pages < settings.endPage - settings.startPage + 1)) {
            // The PDF also holds what the page that stopped it drew.
            const std::shared_ptr<KitPDFDocument> written = KitPDFDocument::Open(file.WritePath());
            pages = written ? written->PageCount() : 0;
        }
        if (g_Progress.cancelRequested.load() != 0)
            return CountedResult{"cancelled", 0};
        if (oneFile && !file.Commit()) {
            // A stop signal ends the wait for a pipe's reader: the run was cancelled.
            if (g_Progress.cancelRequested.load() != 0)
                return CountedResult{"cancelled", 0};
            PrintWriteFailure("xps_convert", output, file.Error(), file);
            return CountedResult{"failed", 0};
        }
        if (extracts) {
            staging.MoveInto(false);
            if (staging.LeftFilesBehind()) {
                PrintFolderFailure("xps_convert", output, errno);
                return CountedResult{"failed", 0};
            }
        }
        return CountedResult{settings.imagesLeftOut.empty() ? "ok" : "incomplete",
                             std::max<int64_t>(pages, 0)};
    });
}
