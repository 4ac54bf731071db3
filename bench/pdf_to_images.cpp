// Converts the pages of one PDF file into image files through the kit's PDF-to-images entry and prints
// the pages written, the result, the wall time and the peak memory. The kit writes into a hidden folder
// inside the output folder, and the page files move into the output folder once it has ended, under the
// first free names of their series. A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) cancels the
// conversion: the whole page files written stay, nothing that was in the folder goes, and a multi-page TIFF
// file, which the kit names only once every page is in it, is not written. The count printed is the pages
// in the files the run moved into the folder. A failure says why on standard error. A negative resolution is
// refused with the usage (0 renders at 72 dots per inch).
//
// pdf_to_images [--format CODE] [--resolution R] [--color-mode M] [--range F L] [--threads] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "PageRangeOptions.h"
#include "ProgramUsage.h"
#include "StopSignalObserver.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"
#include "pdftoimages/PDFToImages.h"
#include "stream/StagingFolder.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The pages a multi-page TIFF file holds; 0 when it cannot be read.
int64_t TIFFPages(const std::filesystem::path &file) {
    TIFF *tiff = TIFFOpen(file.c_str(), "r");
    if (!tiff)
        return 0;
    const int64_t pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return pages;
}

// The pages in the files written: one a file, those a multi-page TIFF holds.
int64_t PagesIn(const std::vector<std::filesystem::path> &files, bool multiPage) {
    int64_t pages = 0;
    for (const std::filesystem::path &file : files)
        pages += multiPage ? TIFFPages(file) : 1;
    return pages;
}

// Why the conversion failed, on standard error.
void PrintCause(const char *input, const char *output) {
    std::string cause = UnreadableInputCause(input);
    if (cause.empty() && MemoryShortages() > 0)
        cause = std::string(input) + " needs more memory than can be had";
    if (cause.empty())
        cause = PDFInputCause(input, nullptr, true);
    if (cause.empty())
        cause = UnwritableFolderCause(output);
    if (cause.empty())
        cause = UnreportedFolderCause(output);
    if (cause.empty())
        cause = std::string("not every page of ") + input + " could be written into " + output;
    PrintFailure("pdf_to_images", cause);
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv,
                             "pdf_to_images [--format CODE] [--resolution R] [--color-mode M] [--range F L] "
                             "[--threads] IN.pdf OUT_FOLDER");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    ImageConversion conversion;
    conversion.options.imageFormat = 7;
    conversion.options.resolution = 150;
    conversion.options.quality = 0.8;
    const auto option = [&conversion](std::string_view name, HarnessArguments &values) {
        ImageConversionOptions &options = conversion.options;
        if (name == "--resolution")
            return values.Value(options.resolution) && options.resolution >= 0;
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
        return usage.Wrong();
    conversion.sourceURL = input;
    StopSignalObserver observer;
    conversion.progressCallback = observer.Callback();
    CatchHarnessStopSignals();
    CatchFileSizeLimit();

    StagingFolder staging;
    return RunAndPrintCountedResult("pages", [&] {
        if (!staging.Make(output, "pdf_to_images")) {
            PrintFolderFailure("pdf_to_images", output, errno);
            return CountedResult{"failed", 0};
        }
        conversion.destinationURL = staging.Path();
        const bool converted = ConvertPDFToImages(&conversion);
        const char *result = ResultOfRun(converted);
        if (std::string_view(result) == "failed")
            PrintCause(input, output);
        // The whole pages written stay, also when cancelled.
        const int64_t pages =
            PagesIn(staging.MoveInto(false), conversion.options.imageFormat == kImageFormatMultiPageTIFF);
        if (staging.LeftFilesBehind()) {
            PrintFolderFailure("pdf_to_images", output, errno);
            result = "failed";
        }
        return CountedResult{result, pages};
    });
}
