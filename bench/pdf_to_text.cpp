// Writes the text of a PDF's pages into text documents through the kit's PDF-to-text entry and prints the
// result, the wall time and the peak memory. A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) cancels the
// conversion: the pages written whole stay. The one document of --one-file, which the kit writes also when
// cancelled with the pages read so far, is written into a hidden folder inside the output folder and moves
// into it, under the first free name of its series, only when the run was not cancelled: a cancelled run
// commits nothing and removes nothing but that folder. A failure says why on standard error. A format other
// than 1 to 7 is refused with the usage.
//
// pdf_to_text --format N [--one-file] [--range F L] [--password P] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "ProgramUsage.h"
#include "StopSignalObserver.h"
#include "XException.h"
#include "pdftotext/PDFToTextDocuments.h"
#include "stream/StagingFolder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

const char *ExtensionOf(uint32_t format) {
    switch (format) {
    case kPDFTextRTF:
        return "rtf";
    case kPDFTextRTFD:
        return "rtfd";
    case kPDFTextDOC:
        return "doc";
    case kPDFTextDOCX:
        return "docx";
    case kPDFTextODT:
        return "odt";
    default:
        return "txt";
    }
}

// Why the conversion failed, on standard error; `unreadable` when the kit could not open the PDF.
void PrintCause(const PDFToTextConversionOptions &options, bool unreadable) {
    const std::string input = options.sourceURL.string();
    std::string cause = UnreadableInputCause(input);
    if (cause.empty() && unreadable)
        cause = input + " is not a PDF that can be read";
    if (cause.empty())
        cause = PDFInputCause(input, options.password.empty() ? nullptr : &options.password, false);
    if (cause.empty())
        cause = UnwritableFolderCause(options.destinationURL);
    if (cause.empty())
        cause = UnreportedFolderCause(options.destinationURL);
    if (cause.empty())
        cause = "no text of " + input + " could be written into " + options.destinationURL.string();
    PrintFailure("pdf_to_text", cause);
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(
        argc, argv, "pdf_to_text --format N [--one-file] [--range F L] [--password P] IN.pdf OUT_FOLDER");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    PDFToTextConversionOptions options;
    options.onePerPage = 1;
    bool formatGiven = false;
    const auto option = [&](std::string_view name, HarnessArguments &values) {
        if (name == "--format")
            return formatGiven = values.Value(options.outputFormat) && options.outputFormat >= kPDFTextUTF8 &&
                                 options.outputFormat <= kPDFTextODT;
        if (name == "--one-file") {
            options.onePerPage = 0;
            return true;
        }
        if (name == "--range") {
            options.pageRangeType = 2;
            return values.Value(options.firstPage) && values.Value(options.lastPage);
        }
        if (name == "--password")
            return values.Text(options.password);
        return false;
    };
    const char *input = nullptr;
    const char *output = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, input, output) || !formatGiven)
        return usage.Wrong();
    options.sourceURL = input;
    options.destinationURL = output;
    options.fileExtension = ExtensionOf(options.outputFormat);
    StopSignalObserver observer;
    options.progressCallback = observer.Callback();
    CatchHarnessStopSignals();
    CatchFileSizeLimit();

    StagingFolder staging;
    return RunAndPrintResult([&] {
        if (!options.onePerPage) {
            if (!staging.Make(output, "pdf_to_text")) {
                PrintFolderFailure("pdf_to_text", output, errno);
                return "failed";
            }
            options.destinationURL = staging.Path();
        }
        bool converted = false;
        bool unreadable = false;
        try {
            converted = ConvertPDFToTextDocuments(options);
        } catch (const XException &) {
            unreadable = true;
        }
        options.destinationURL = output;
        const char *result = ResultOfRun(converted);
        if (std::string_view(result) == "cancelled")
            return result;
        if (!converted)
            PrintCause(options, unreadable);
        else if (!options.onePerPage && (staging.MoveInto(false).empty() || staging.LeftFilesBehind())) {
            PrintFolderFailure("pdf_to_text", output, errno);
            return "failed";
        }
        return result;
    });
}
