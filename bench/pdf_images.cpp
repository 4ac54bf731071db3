// Extracts the images of one PDF file through the kit's PDF image extractor and prints the images written,
// the result, the wall time and the peak memory. The kit writes into a hidden folder inside the output
// folder, and the images move into the output folder once it has ended, replacing files of their names as
// the kit does. A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) cancels the extraction, which then writes no
// image and replaces nothing. A failure says why on standard error.
//
// pdf_images [--format CODE] [--password P] [--range F L] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "PageRangeOptions.h"
#include "ProgramUsage.h"
#include "StopSignalObserver.h"
#include "kit/MemoryShortage.h"
#include "pdftoimages/PDFImageExtraction.h"
#include "stream/StagingFolder.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Why the extraction failed, on standard error.
void PrintCause(const char *input, const char *output, const std::optional<std::string> &password) {
    std::string cause = UnreadableInputCause(input);
    if (cause.empty() && MemoryShortages() > 0)
        cause = std::string(input) + " needs more memory than can be had";
    if (cause.empty())
        cause = PDFInputCause(input, password ? &*password : nullptr, true);
    if (cause.empty())
        cause = UnreportedFolderCause(output);
    if (cause.empty())
        cause = std::string("no image of ") + input + " could be written into " + output;
    PrintFailure("pdf_images", cause);
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv,
                             "pdf_images [--format CODE] [--password P] [--range F L] IN.pdf OUT_FOLDER");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    ImageConversion conversion;
    conversion.options.imageFormat = 7;
    conversion.options.quality = 0.8;
    const auto option = [&conversion](std::string_view name, HarnessArguments &values) {
        ImageConversionOptions &options = conversion.options;
        if (name == "--password") {
            std::string password;
            if (!values.Text(password))
                return false;
            options.password = password;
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
    return RunAndPrintCountedResult("images", [&] {
        if (!staging.Make(output, "pdf_images")) {
            PrintFolderFailure("pdf_images", output, errno);
            return CountedResult{"failed", 0};
        }
        conversion.destinationURL = staging.Path();
        const bool extracted = ExtractImagesFromPDF(&conversion);
        const char *result = ResultOfRun(extracted);
        if (std::string_view(result) == "cancelled")
            return CountedResult{result, 0};
        if (!extracted)
            PrintCause(input, output, conversion.options.password);
        // An image refused its memory is left out of a run that goes on.
        if (extracted && MemoryShortages() > 0) {
            std::printf("warning: images of %s that need more memory than can be had are left out\n", input);
            result = "incomplete";
        }
        const size_t moved = staging.MoveInto(true).size();
        if (staging.LeftFilesBehind()) {
            PrintFolderFailure("pdf_images", output, errno);
            result = "failed";
        }
        return CountedResult{result, static_cast<int64_t>(moved)};
    });
}
