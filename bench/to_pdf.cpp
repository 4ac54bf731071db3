// Converts files to PDF through the kit's to-PDF entries and prints the result, the wall time and the peak
// memory. OUT is the output folder, or the output file with --single. The kit writes the one file into a
// temporary file that takes OUT's place, or the files of a folder into a hidden folder inside OUT from which
// they move into OUT under the names the kit gives them, once the conversion has ended. A stop signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) cancels the conversion, which then ends the normal way and writes
// nothing: a new name stays absent and an existing file keeps its bytes. A failure says why on standard
// error. When the one file goes to standard output, only the PDF goes there; the messages and the result line
// go to standard error. A paper without area or a negative margin is refused with the usage.
//
// to_pdf (--images|--text|--mixed|--html) [--single] [--paper W H] [--margins L R T B] [--landscape]
//        OUT INPUT...

#include "FVProgramEntry.h"
#include "HTMLToPDF.h"
#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "MixedFilesToPDF.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "StopSignalObserver.h"
#include "TextDocumentLoading.h"
#include "TextToPDF.h"
#include "XException.h"
#include "kit/ImageFormatOfURL.h"
#include "kit/MemoryShortage.h"
#include "pdfwrite/ImagesToPDF.h"
#include "stream/StagingFolder.h"
#include "stream/XSafeOutputFile.h"
#include "stream/XSourceFileGuard.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kSynopsis[] =
    "to_pdf (--images|--text|--mixed|--html) [--single] [--paper W H] [--margins L R T B] [--landscape] "
    "OUT INPUT...";

// What the command line asks for; the paper is US Letter with one-inch margins unless given.
struct ToPDFRun {
    std::string mode;
    bool single = false;
    bool paperGiven = false;
    double width = 612;
    double height = 792;
    double left = 72;
    double right = 72;
    double top = 72;
    double bottom = 72;
    bool landscape = false;
    ProgressCallbackInfo progress;
    std::filesystem::path output;
    std::vector<std::filesystem::path> inputs;
    // Why text documents gave no PDF, as the converter told (on its thread, read once it ended).
    std::vector<std::string> *textFailures = nullptr;
};

// The paper, margins and orientation of the records that name them like the text converter's options.
template <typename Options> void SetPaper(Options &options, const ToPDFRun &run) {
    options.customPageWidth = run.width;
    options.customPageHeight = run.height;
    options.leftMargin = run.left;
    options.rightMargin = run.right;
    options.topMargin = run.top;
    options.bottomMargin = run.bottom;
    options.orientation = run.landscape ? 1 : 0;
}

// Why a text document gave no PDF, in words.
std::string TextFailureText(TextDocumentFailure failure) {
    switch (failure) {
    case TextDocumentFailure::Unreadable:
        return "cannot be read as a text document";
    case TextDocumentFailure::TooLarge:
        return "is larger than " + std::to_string(kTextDocumentByteBudget >> 20) +
               " MB, the most a text may have";
    case TextDocumentFailure::TooLong:
        return "holds a paragraph taller than the text layout can place (2^31 / 64 units of 1/1200 inch)";
    case TextDocumentFailure::TimedOut:
        return "took longer than " + std::to_string(kDocumentLoadTimeout.count() / 1000) +
               " s to lay out and print";
    case TextDocumentFailure::NotPrinted:
        return "gave no page";
    }
    return "could not be converted";
}

bool ConvertText(const ToPDFRun &run) {
    TextToPDFConversionOptions options;
    for (const std::filesystem::path &input : run.inputs)
        options.sourceURLs.push_back({input});
    options.destinationURL = run.output;
    options.saveAsSinglePDF = run.single;
    options.progressCallback = run.progress;
    options.failureHandler = [&run](const std::filesystem::path &document, TextDocumentFailure failure) {
        // An input the system cannot open is named with the system's cause.
        if (run.textFailures &&
            (failure != TextDocumentFailure::Unreadable || UnreadableInputCause(document).empty()))
            run.textFailures->push_back(document.string() + " " + TextFailureText(failure));
    };
    SetPaper(options, run);
    return ConvertTextDocumentsToPDF(&options);
}

// Images on pages of their own size, or fitted to the paper when it is given.
bool ConvertImages(const ToPDFRun &run) {
    ImagesToPDFConversionOptions options;
    for (const std::filesystem::path &input : run.inputs)
        options.sourceList.push_back({input, std::nullopt});
    options.destinationURL = run.output;
    options.saveAsSinglePDF = run.single;
    options.imageFormat = 4;
    options.quality = 0.9;
    options.pageSizeMode = run.paperGiven ? 1 : 0;
    options.paperWidth = static_cast<uint64_t>(run.width);
    options.paperHeight = static_cast<uint64_t>(run.height);
    options.leftMargin = run.left;
    options.rightMargin = run.right;
    options.topMargin = run.top;
    options.bottomMargin = run.bottom;
    options.orientation = run.landscape ? 1 : 0;
    options.progressCallback = run.progress;
    return ConvertImagesToPDF(&options);
}

// The kind of a mixed input by its name.
int64_t MixedFileTypeOf(const std::filesystem::path &input) {
    std::string extension = input.extension().string();
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".pdf")
        return kMixedFilePDF;
    if (IsWebFile(input))
        return kMixedFileWebPage;
    if (GetImageFormatOfURL(input) != 0)
        return kMixedFileImage;
    return kMixedFileTextDocument;
}

bool ConvertMixed(const ToPDFRun &run) {
    MixedFilesToPDFConversionOptions options;
    for (const std::filesystem::path &input : run.inputs)
        options.sourceURLs.push_back({MixedFileTypeOf(input), input, std::nullopt, ""});
    options.destinationURL = run.output;
    options.saveAsSinglePDF = run.single;
    options.addOutlineEntries = run.single;
    options.progressCallback = run.progress;
    SetPaper(options, run);
    options.imageFormat = 4;
    options.imageQuality = 0.9;
    options.pageSizeMode = run.paperGiven ? 1 : 0;
    return ConvertMixedFilesToPDF(&options);
}

bool ConvertWebPages(const ToPDFRun &run) {
    HTMLToPDF printer;
    printer.Init(run.landscape ? 1 : 0, {}, run.width, run.height, run.left, run.right, run.top, run.bottom);
    printer.SetSourceURLs(run.inputs);
    printer.SetDestinationURL(run.output);
    printer.SetProgressCallbackInfo(run.progress);
    return run.single ? printer.SaveAsTextToSinglePDF() : printer.SaveAsPDF();
}

struct Mode {
    std::string_view option;
    bool (*convert)(const ToPDFRun &run);
};

constexpr Mode kModes[] = {
    {"--text", ConvertText},
    {"--images", ConvertImages},
    {"--mixed", ConvertMixed},
    {"--html", ConvertWebPages},
};

// True when the run loads web pages: they load on the main thread while the converter waits on another.
bool LoadsWebPages(const ToPDFRun &run, const Mode &mode) {
    if (mode.convert == ConvertWebPages)
        return true;
    return mode.convert == ConvertMixed &&
           std::any_of(run.inputs.begin(), run.inputs.end(), [](const std::filesystem::path &input) {
               return MixedFileTypeOf(input) == kMixedFileWebPage;
           });
}

// Where the converters write: a temporary file for the one file, else a hidden folder inside the output
// folder. False, saying why, when it cannot be made.
// `output` is OUT as given, for the messages.
bool OpenOutput(ToPDFRun &run, const std::string &output, XSafeOutputFile &file, StagingFolder &staging) {
    if (!run.single) {
        if (!staging.Make(run.output, "to_pdf")) {
            PrintFolderFailure("to_pdf", output, errno);
            return false;
        }
        run.output = staging.Path();
        return true;
    }
    const XSourceFileGuard inputs(run.inputs);
    try {
        file.Open(run.output);
    } catch (const XException &failure) {
        PrintOpenFailure("to_pdf", output.c_str(), failure.code, file, "one of the inputs");
        return false;
    }
    run.output = file.WritePath();
    return true;
}

// Why the conversion failed, on standard error: the inputs that cannot be read, else an output that could not
// be written (into `folder`, that of the one file or the output folder), else that it failed.
void PrintCause(const ToPDFRun &run, const std::filesystem::path &output,
                const std::filesystem::path &folder) {
    bool named = false;
    // A refused allocation is the cause, whatever else it made go wrong.
    if (MemoryShortages() > 0) {
        PrintFailure("to_pdf", "the inputs need more memory than can be had");
        return;
    }
    if (run.textFailures)
        for (const std::string &failure : *run.textFailures) {
            PrintFailure("to_pdf", failure);
            named = true;
        }
    for (const std::filesystem::path &input : run.inputs) {
        const std::string cause = UnreadableInputCause(input);
        if (!cause.empty())
            PrintFailure("to_pdf", cause);
        named = named || !cause.empty();
    }
    const int writeError = named ? 0 : UnreportedWriteError(folder);
    if (writeError != 0)
        PrintFailure("to_pdf", "cannot write " + output.string() + ": " + std::strerror(writeError));
    else if (!named)
        PrintFailure("to_pdf", "the inputs could not be converted into " + output.string());
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, kSynopsis);
    if (usage.HelpAsked())
        return usage.Help();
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
            valid =
                arguments.Value(run.width) && arguments.Value(run.height) && run.width > 0 && run.height > 0;
            run.paperGiven = true;
        } else if (name == "--margins") {
            valid = arguments.Value(run.left) && arguments.Value(run.right) && arguments.Value(run.top) &&
                    arguments.Value(run.bottom) && run.left >= 0 && run.right >= 0 && run.top >= 0 &&
                    run.bottom >= 0;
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
            return usage.Wrong();
    }
    if (!mode || run.output.empty() || run.inputs.empty())
        return usage.Wrong();

    // The text and web converters draw with Qt Gui, which needs an application object; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium's sandbox refuses to start for root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QGuiApplication application(argc, argv);
    StopSignalObserver observer;
    run.progress = observer.Callback();
    std::vector<std::string> textFailures;
    run.textFailures = &textFailures;
    CatchHarnessStopSignals();
    CatchFileSizeLimit();
    const std::filesystem::path output = run.output;
    if (run.single)
        run.output = KeepStandardOutputForFile(output.c_str());
    XSafeOutputFile file;
    StagingFolder staging;
    return RunAndPrintResult([&]() -> const char * {
        if (!OpenOutput(run, output.string(), file, staging))
            return "failed";
        // Web pages load on the main thread while the converter waits on a thread of its own, one that Qt
        // started: the text layout starts timers, which a thread started otherwise cannot have. When the
        // system refuses that thread (a limit on the user's processes) the converter runs on the main
        // thread, where web pages cannot be loaded and everything else converts.
        bool converted = false;
        const std::unique_ptr<QThread> worker(QThread::create([&] {
            converted = mode->convert(run);
            QMetaObject::invokeMethod(&application, &QGuiApplication::quit, Qt::QueuedConnection);
        }));
        worker->start();
        if (worker->isRunning() || worker->isFinished()) {
            application.exec();
            worker->wait();
        } else if (LoadsWebPages(run, *mode)) {
            PrintFailure("to_pdf", "web pages need a thread of their own, which the system refused");
            return "failed";
        } else {
            converted = mode->convert(run);
        }
        const char *result = ResultOfRun(converted);
        if (std::string_view(result) == "cancelled")
            return result;
        if (!converted)
            PrintCause(run, output, run.single ? file.Folder() : output);
        // The files of a folder stay also when the last input failed, as the kit leaves them.
        if (!run.single) {
            staging.MoveInto(false);
            if (staging.LeftFilesBehind()) {
                PrintFolderFailure("to_pdf", output, errno);
                return "failed";
            }
        } else if (converted && !file.Commit()) {
            // A stop signal ends the wait for a pipe's reader: the run was cancelled.
            if (StopSignalReceived())
                return "cancelled";
            PrintWriteFailure("to_pdf", output.c_str(), file.Error(), file);
            return "failed";
        }
        return result;
    });
}
