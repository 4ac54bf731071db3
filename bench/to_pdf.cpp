// Converts files to PDF through the kit's to-PDF entries and prints the result, the wall time and the peak
// memory. OUT is the output folder, or the output file with --single.
//
// to_pdf (--images|--text|--mixed|--html) [--single] [--paper W H] [--margins L R T B] [--landscape]
//        OUT INPUT...

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "TextToPDF.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

int Usage() {
    std::fputs("usage: to_pdf (--images|--text|--mixed|--html) [--single] [--paper W H] [--margins L R T B] "
               "[--landscape] OUT INPUT...\n",
               stderr);
    return 2;
}

// What the command line asks for; the paper is US Letter with one-inch margins unless given.
struct ToPDFRun {
    std::string mode;
    bool single = false;
    double width = 612;
    double height = 792;
    double left = 72;
    double right = 72;
    double top = 72;
    double bottom = 72;
    bool landscape = false;
    std::filesystem::path output;
    std::vector<std::filesystem::path> inputs;
};

bool ConvertText(const ToPDFRun &run) {
    TextToPDFConversionOptions options;
    for (const std::filesystem::path &input : run.inputs)
        options.sourceURLs.push_back({input});
    options.destinationURL = run.output;
    options.saveAsSinglePDF = run.single;
    options.customPageWidth = run.width;
    options.customPageHeight = run.height;
    options.leftMargin = run.left;
    options.rightMargin = run.right;
    options.topMargin = run.top;
    options.bottomMargin = run.bottom;
    options.orientation = run.landscape ? 1 : 0;
    return ConvertTextDocumentsToPDF(&options);
}

struct Mode {
    std::string_view option;
    bool (*convert)(const ToPDFRun &run);
};

constexpr Mode kModes[] = {
    {"--text", ConvertText},
};

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    ToPDFRun run;
    const Mode *mode = nullptr;
    HarnessArguments arguments(argc, argv);
    const char *argument = nullptr;
    while (arguments.Text(argument)) {
        const std::string_view name(argument);
        bool valid = true;
        if (name == "--single") {
            run.single = true;
        } else if (name == "--landscape") {
            run.landscape = true;
        } else if (name == "--paper") {
            valid = arguments.Value(run.width) && arguments.Value(run.height);
        } else if (name == "--margins") {
            valid = arguments.Value(run.left) && arguments.Value(run.right) && arguments.Value(run.top) &&
                    arguments.Value(run.bottom);
        } else if (name.starts_with("--")) {
            valid = false;
            for (const Mode &known : kModes)
                if (name == known.option && !mode) {
                    mode = &known;
                    valid = true;
                }
        } else if (run.output.empty()) {
            run.output = argument;
        } else {
            run.inputs.emplace_back(argument);
        }
        if (!valid)
            return Usage();
    }
    if (!mode || run.output.empty() || run.inputs.empty())
        return Usage();

    // The text and web converters draw with Qt Gui, which needs an application object; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    const bool converted = mode->convert(run);
    PrintResultLine(converted ? "ok" : "failed", std::chrono::steady_clock::now() - start);
    return converted ? 0 : 1;
}
