// Writes the text of a PDF's pages into text documents through the kit's PDF-to-text entry and prints the
// result, the wall time and the peak memory. SIGINT or SIGTERM cancels the conversion: the pages written
// whole stay, but the one document of --one-file, which the kit writes with the pages read so far, is
// removed again.
//
// pdf_to_text --format N [--one-file] [--range F L] [--password P] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "StopSignalObserver.h"
#include "XException.h"
#include "pdftotext/PDFToTextDocuments.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::set<fs::path> FolderEntries(const fs::path &folder) {
    std::set<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.insert(it->path());
    return entries;
}

int Usage() {
    std::fputs("usage: pdf_to_text --format N [--one-file] [--range F L] [--password P] IN.pdf OUT_FOLDER\n",
               stderr);
    return 2;
}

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

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    PDFToTextConversionOptions options;
    options.onePerPage = 1;
    bool formatGiven = false;
    const auto option = [&](std::string_view name, HarnessArguments &values) {
        if (name == "--format")
            return formatGiven = values.Value(options.outputFormat);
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
        return Usage();
    options.sourceURL = input;
    options.destinationURL = output;
    options.fileExtension = ExtensionOf(options.outputFormat);
    StopSignalObserver observer;
    options.progressCallback = observer.Callback();
    CatchStopSignals();

    const auto start = std::chrono::steady_clock::now();
    const std::set<fs::path> before = FolderEntries(output);
    bool converted = false;
    try {
        converted = ConvertPDFToTextDocuments(options);
    } catch (const XException &e) {
        std::fprintf(stderr, "pdf_to_text: the PDF cannot be opened (%d)\n", e.code);
    }
    const bool cancelled = StopSignalReceived();
    if (cancelled && !options.onePerPage)
        for (const fs::path &entry : FolderEntries(output))
            if (!before.contains(entry)) {
                std::error_code error;
                fs::remove_all(entry, error);
            }
    PrintResultLine(cancelled   ? "cancelled"
                    : converted ? "ok"
                                : "failed",
                    std::chrono::steady_clock::now() - start);
    return converted && !cancelled ? 0 : 1;
}
