// Extracts the images of one PDF file through the kit's PDF image extractor and prints the number of files
// in the output folder afterwards (give it an empty one), the result, the wall time and the peak memory.
//
// pdf_images [--format CODE] [--password P] [--range F L] IN.pdf OUT_FOLDER

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "PageRangeOptions.h"
#include "pdftoimages/PDFImageExtraction.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::fputs("usage: pdf_images [--format CODE] [--password P] [--range F L] IN.pdf OUT_FOLDER\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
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
        return Usage();
    conversion.sourceURL = input;
    conversion.destinationURL = output;

    return RunAndPrintCountedResult("images", [&] {
        const bool extracted = ExtractImagesFromPDF(&conversion);
        int64_t images = 0;
        std::error_code error;
        for (const auto &item : std::filesystem::directory_iterator(output, error))
            if (item.is_regular_file(error))
                ++images;
        return CountedResult{extracted ? "ok" : "failed", images};
    });
}
