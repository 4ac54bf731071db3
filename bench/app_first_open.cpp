// Opens an XPS file in the viewer as a person does the first time, from the launch of a new process with an
// empty data folder, and prints where the time goes until the first page is painted: start-up (launch to
// the window shown), the engine's conversion inside the viewer, and what follows it until the first page is
// painted. The overhead is the time to the first page less the engine's own time in the same run, so a busy
// machine slowing the engine does not count. The same conversion run alone through ConvertXPSFile is
// printed beside it. Last, the viewer quits right after its first page, while its thumbnails are still
// being made, and the time to the end of the process is printed. The sizes of the PDF the viewer made and
// of the one the conversion alone made close each row.
//
// The engine's entry is wrapped at link time (see CMakeLists.txt) to time it inside the viewer.
//
// app_first_open [--runs N] XPS   (QT_QPA_PLATFORM=offscreen, or under xvfb-run)

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "ViewerDataHome.h"
#include "ViewingSettings.h"
#include "WrappedConvertEntry.h"
#include "application/Application.h"
#include "convert/XPSConvert.h"
#include "pdf/XCairoPDFFile.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

long long NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

bool g_Viewer = false;

// The viewer, as its entry starts it, opening one file; prints the moments it passes as "name=µs".
int RunViewer(const char *file) {
    g_Viewer = true;
    std::printf("main=%lld\n", NowMicroseconds());
    SetProgramMallocThresholds();
    int argc = 1;
    char name[] = "folivo";
    char *argv[] = {name, nullptr};
    QApplication qtApplication(argc, argv);
    std::printf("toolkit=%lld\n", NowMicroseconds());
    Application application;
    DocumentWindow *window = application.OpenFile(file);
    if (!window)
        return 1;
    std::printf("window=%lld\n", NowMicroseconds());
    QObject::connect(window->pageView(), &PageView::pageDrawn, &application, [window] {
        static bool first = true;
        if (!first)
            return;
        first = false;
        std::printf("first_page=%lld\n", NowMicroseconds());
        // Quit as soon as the page is there, as a person who opened the wrong file would.
        QTimer::singleShot(0, window, [window] {
            std::printf("quit=%lld\n", NowMicroseconds());
            std::fflush(stdout);
            window->findChild<QAction *>(QStringLiteral("QuitTitle"))->trigger();
        });
    });
    const int result = QApplication::exec();
    std::fflush(stdout);
    return result;
}

// The moments a viewer process printed, and the time it ended.
struct ViewerRun {
    std::map<std::string, long long> moments;
    long long launched = 0;
    long long ended = 0;
};

bool LaunchViewer(const char *self, const char *file, const std::filesystem::path &home, ViewerRun &run) {
    UseViewerDataHome(home);
    const std::filesystem::path log = home / "moments.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string child = "--viewer";
    char *arguments[] = {const_cast<char *>(self), child.data(), const_cast<char *>(file), nullptr};
    pid_t pid = 0;
    run.launched = NowMicroseconds();
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    run.ended = NowMicroseconds();
    FILE *moments = std::fopen(log.c_str(), "r");
    if (!moments)
        return false;
    char key[64];
    long long value = 0;
    while (std::fscanf(moments, "%63[^=]=%lld\n", key, &value) == 2)
        run.moments[key] = value;
    std::fclose(moments);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.moments.count("first_page") &&
           run.moments.count("engine_end") && run.moments.count("quit");
}

// The conversion for viewing alone.
long long ConversionMicroseconds(const char *file, const std::filesystem::path &output) {
    XProgressInfo progress;
    XPStoPDFConversionSettings settings = ViewingSettings();
    settings.sourceURL = file;
    settings.destinationURL = output;
    settings.progressInfo = &progress;
    const long long start = NowMicroseconds();
    if (!ConvertXPSFile(&settings, nullptr))
        return -1;
    return NowMicroseconds() - start;
}

double Milliseconds(long long microseconds) {
    return double(microseconds) / 1000.0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

// The engine's conversion entry as the viewer calls it, timed.
extern "C" bool FOLIVO_WRAPPED_CONVERT_ENTRY(XPStoPDFConversionSettings *settings,
                                             std::vector<XPSOutlineExportEntry> *outline) {
    if (g_Viewer)
        std::printf("engine_start=%lld\n", NowMicroseconds());
    const bool converted = RealConvertXPSFile(settings, outline);
    if (g_Viewer) {
        std::printf("engine_end=%lld\n", NowMicroseconds());
        // The PDF the viewer shows, whatever path the engine was given.
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(settings->destinationURL, error);
        std::printf("engine_bytes=%lld\n", error ? -1LL : static_cast<long long>(bytes));
    }
    return converted;
}

int main(int argc, char **argv) {
    // As the application's entry does, for the viewer and for the conversion alone.
    XCairoPDFFile::LeaveStreamsToWriter();
    if (argc == 3 && std::strcmp(argv[1], "--viewer") == 0)
        return RunViewer(argv[2]);
    const ProgramUsage usage(argc, argv, "app_first_open [--runs N] XPS");
    if (usage.HelpAsked())
        return usage.Help();
    int runs = 3;
    const auto option = [&runs](std::string_view name, HarnessArguments &values) {
        return name == "--runs" && values.Value(runs) && runs >= 1;
    };
    const char *file = nullptr;
    const char *extra = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, file, extra, 1))
        return usage.Wrong();
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path absolute = std::filesystem::absolute(file);
    char folderTemplate[] = "/tmp/app_first_open.XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::filesystem::path scratch = folderTemplate;
    std::map<std::string, std::vector<double>> columns;
    const char *names[] = {"launch_to_first_page", "startup",     "launch_to_engine", "engine_in_viewer",
                           "engine_to_first_page", "overhead",    "conversion_alone", "quit",
                           "viewer_pdf_kb",        "alone_pdf_kb"};
    std::printf("%-5s", "run");
    for (const char *name : names)
        std::printf(" %21s", name);
    std::printf("   (ms; the PDFs' sizes in KiB)\n");
    for (int run = 0; run < runs; ++run) {
        ViewerRun viewer;
        if (!LaunchViewer(self.c_str(), absolute.c_str(), scratch / std::to_string(run), viewer)) {
            std::fprintf(stderr, "app_first_open: the viewer did not show the first page\n");
            return 1;
        }
        const long long alone = ConversionMicroseconds(absolute.c_str(), scratch / "alone.pdf");
        auto &m = viewer.moments;
        const long long engine = m["engine_end"] - m["engine_start"];
        const std::map<std::string, double> row = {
            {"launch_to_first_page", Milliseconds(m["first_page"] - viewer.launched)},
            {"startup", Milliseconds(m["window"] - viewer.launched)},
            {"launch_to_engine", Milliseconds(m["engine_start"] - viewer.launched)},
            {"engine_in_viewer", Milliseconds(engine)},
            {"engine_to_first_page", Milliseconds(m["first_page"] - m["engine_end"])},
            {"overhead", Milliseconds(m["first_page"] - viewer.launched - engine)},
            {"conversion_alone", Milliseconds(alone)},
            {"quit", Milliseconds(viewer.ended - m["quit"])},
            {"viewer_pdf_kb", double(m["engine_bytes"]) / 1024},
            {"alone_pdf_kb", double(std::filesystem::file_size(scratch / "alone.pdf")) / 1024}};
        std::printf("%-5d", run + 1);
        for (const char *name : names) {
            std::printf(" %21.0f", row.at(name));
            columns[name].push_back(row.at(name));
        }
        std::printf("\n");
    }
    std::printf("%-5s", "med");
    for (const char *name : names)
        std::printf(" %21.0f", Median(columns[name]));
    std::printf("\n");
    std::filesystem::remove_all(scratch);
    return 0;
}
