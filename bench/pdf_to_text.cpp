// Writes the text of a PDF's pages into text documents through the kit's PDF-to-text entry and prints the
// result, the wall time and the peak memory.
//
// pdf_to_text --format N [--one-file] [--range F L] [--password P] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "XException.h"
#include "pdftotext/PDFToTextDocuments.h"

#include <cstdio>
#include <string_view>

namespace {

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

    return RunAndPrintResult([&] {
        try {
            return ConvertPDFToTextDocuments(options);
        } catch (const XException &e) {
            std::fprintf(stderr, "pdf_to_text: the PDF cannot be opened (%d)\n", e.code);
            return false;
        }
    });
}
