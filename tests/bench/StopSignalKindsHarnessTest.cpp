// The other ways a run is stopped: SIGHUP (the terminal closed) and SIGQUIT stop the kit's harnesses as
// SIGINT does, leaving no hidden folder; a hidden folder that a killed run left (SIGKILL, or a second SIGINT
// soon after the first) is removed by the next run into the same folder; a closed standard output or a
// SIGPIPE does not turn a run into a killed one; a stop while the output is copied into a pipe is a cancel.
#include "ChildProgram.h"
#include "FileBytes.h"
#include "HarnessPDFFixtures.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSHarnessFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The hidden entries of the folder.
std::vector<std::string> HiddenNames(const fs::path &folder) {
    std::vector<std::string> names;
    for (const std::string &name : FileNames(folder))
        if (name.starts_with('.'))
            names.push_back(name);
    return names;
}

// True once a file was written into a hidden folder inside `folder`, or the process holds one open there.
bool WritesInto(pid_t child, const fs::path &folder) {
    for (const std::string &hidden : HiddenNames(folder))
        if (!FileNames(folder / hidden).empty())
            return true;
    return !FilesOpenIn(child, folder).empty();
}

// The sources every case reads, made once.
class StopSignalKindsHarness : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Source = new ScratchFolder;
        WriteNoisePackage(*s_Source / "noise.xps", 20);
        WriteImagesPDF(*s_Source / "many.pdf", 30, 20);
        WriteBusyPDF(*s_Source / "busy.pdf", 40);
    }
    static void TearDownTestSuite() {
        delete s_Source;
        s_Source = nullptr;
    }

    struct Run {
        const char *program;
        std::vector<std::string> options;
        const char *input;
    };
    // Each harness that writes a folder of files through a hidden folder.
    static std::vector<Run> FolderRuns() {
        return {{FOLIVO_XPS_CONVERT, {"--type", "6"}, "noise.xps"},
                {FOLIVO_PDF_IMAGES, {"--format", "10"}, "many.pdf"},
                {FOLIVO_PDF_TO_IMAGES, {"--format", "23", "--resolution", "100"}, "busy.pdf"},
                {FOLIVO_PDF_TO_IMAGES, {"--format", "7", "--resolution", "100"}, "busy.pdf"}};
    }
    static std::vector<std::string> Arguments(const Run &run, const fs::path &output) {
        std::vector<std::string> arguments = run.options;
        arguments.push_back((*s_Source / run.input).string());
        arguments.push_back(output.string());
        return arguments;
    }
    static std::string Trace(const Run &run) {
        std::string trace = fs::path(run.program).filename().string();
        for (const std::string &option : run.options)
            trace += " " + option;
        return trace;
    }

    static ScratchFolder *s_Source;
};

ScratchFolder *StopSignalKindsHarness::s_Source = nullptr;

// Starts `program` with standard output into a pipe whose reading end this process holds as `reader`, and
// standard error into `errors`: the child's pid.
pid_t StartIntoPipe(const std::string &program, const std::vector<std::string> &arguments, int &reader,
                    const fs::path &errors, bool closeReader) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(error, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    if (closeReader) {
        ::close(ends[0]);
        reader = -1;
    } else {
        reader = ends[0];
    }
    return child;
}

// Reads what is left in the pipe, then closes it.
std::string Drain(int reader) {
    std::string bytes;
    char buffer[65536];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    ::close(reader);
    return bytes;
}

} // namespace

TEST_F(StopSignalKindsHarness, SIGHUPAndSIGQUITCancelARunAndLeaveNoHiddenFolder) {
    for (const int stop : {SIGHUP, SIGQUIT}) {
        for (const Run &run : FolderRuns()) {
            SCOPED_TRACE(Trace(run) + " signal " + std::to_string(stop));
            ScratchFolder folder;
            const fs::path out = folder / "out";
            fs::create_directory(out);
            WriteFileBytes(out / "earlier.txt", "earlier");
            const pid_t child = StartProgram(run.program, Arguments(run, out), {}, folder / "stdout.txt");
            ASSERT_GT(child, 0);
            const bool started = WaitUntil([&] { return WritesInto(child, out); });
            ASSERT_EQ(::kill(child, stop), 0);
            EXPECT_EQ(WaitForProgram(child), 1);
            EXPECT_TRUE(started);
            EXPECT_NE(ReadFileBytes(folder / "stdout.txt").find("result=cancelled "), std::string::npos);
            EXPECT_TRUE(HiddenNames(out).empty());
            EXPECT_EQ(ReadFileBytes(out / "earlier.txt"), "earlier");
        }
    }
}

TEST_F(StopSignalKindsHarness, TheNextRunRemovesTheHiddenFolderThatAKilledRunLeft) {
    struct Kill {
        const char *name;
        std::function<void(pid_t)> stop;
        // The run surely leaves its folder: the second SIGINT may also come once the cancel has removed it.
        bool leavesFolder;
    };
    const Kill kills[] = {
        {"SIGKILL", [](pid_t child) { ::kill(child, SIGKILL); }, true},
        {"two SIGINTs 50 ms apart",
         [](pid_t child) {
             ::kill(child, SIGINT);
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             ::kill(child, SIGINT);
         },
         false},
    };
    for (const Kill &kill : kills) {
        for (const Run &run : FolderRuns()) {
            SCOPED_TRACE(Trace(run) + " " + kill.name);
            ScratchFolder folder;
            const fs::path out = folder / "out";
            fs::create_directory(out);
            const pid_t child = StartProgram(run.program, Arguments(run, out));
            ASSERT_GT(child, 0);
            const bool started = WaitUntil([&] { return WritesInto(child, out); });
            kill.stop(child);
            const int status = WaitForProgram(child);
            EXPECT_TRUE(started);
            if (kill.leavesFolder) {
                EXPECT_GT(status, 128);
                EXPECT_FALSE(HiddenNames(out).empty());
            }
            // The next run into the same folder removes it: a run of one page.
            std::vector<std::string> arguments = Arguments(run, out);
            arguments.insert(arguments.begin(), {"--range", "1", "1"});
            ASSERT_EQ(WaitForProgram(StartProgram(run.program, arguments)), 0);
            EXPECT_TRUE(HiddenNames(out).empty());
        }
    }
}

TEST_F(StopSignalKindsHarness, AClosedStandardOutputOrASIGPIPEDoesNotEndTheRun) {
    ScratchFolder folder;
    // The PDF is committed, then the result line meets a pipe without a reader.
    int reader = -1;
    const pid_t closed = StartIntoPipe(FOLIVO_XPS_CONVERT,
                                       {(*s_Source / "noise.xps").string(), (folder / "closed.pdf").string()},
                                       reader, folder / "closed.txt", true);
    ASSERT_GT(closed, 0);
    EXPECT_EQ(WaitForProgram(closed), 0) << ReadFileBytes(folder / "closed.txt");
    // A SIGPIPE sent during the run, once it writes its output.
    fs::create_directory(folder / "out");
    const pid_t signalled = StartProgram(
        FOLIVO_XPS_CONVERT, {(*s_Source / "noise.xps").string(), (folder / "out" / "signalled.pdf").string()},
        {}, folder / "signalled.txt");
    ASSERT_GT(signalled, 0);
    EXPECT_TRUE(WaitUntil([&] { return !FilesOpenIn(signalled, folder / "out").empty(); }));
    ASSERT_EQ(::kill(signalled, SIGPIPE), 0);
    EXPECT_EQ(WaitForProgram(signalled), 0);
    EXPECT_NE(ReadFileBytes(folder / "signalled.txt").find("pages=20 result=ok "), std::string::npos);
    for (const char *pdf : {"closed.pdf", "out/signalled.pdf"}) {
        SCOPED_TRACE(pdf);
        const ToolResult check = RunCommandWithStatus("qpdf --check '" + (folder / pdf).string() + "' 2>&1");
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(RunCommand("qpdf --show-npages '" + (folder / pdf).string() + "'"), "20\n");
    }
}

TEST_F(StopSignalKindsHarness, AStopDuringTheCopyIntoAPipeIsACancel) {
    ScratchFolder folder;
    ASSERT_EQ(
        RunCommandWithStatus("convert -size 1500x1500 plasma:fractal '" + (folder / "big.png").string() + "'")
            .exitCode,
        0);
    struct Case {
        const char *program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {FOLIVO_XPS_CONVERT, {(*s_Source / "noise.xps").string(), "/dev/stdout"}},
        {FOLIVO_CONVERT_IMAGE, {"--format", "10", (folder / "big.png").string(), "/dev/stdout"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(fs::path(c.program).filename().string());
        int reader = -1;
        const pid_t child = StartIntoPipe(c.program, c.arguments, reader, folder / "errors.txt", false);
        ASSERT_GT(child, 0);
        // The pipe is full: the copy waits for room.
        const bool waiting = WaitUntil([&] {
            int queued = 0;
            return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= 65536;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(::kill(child, SIGINT), 0);
        // Read on, for what the program still writes there.
        std::string written;
        std::thread drain([&] { written = Drain(reader); });
        EXPECT_EQ(WaitForProgram(child), 1);
        drain.join();
        EXPECT_TRUE(waiting);
        const std::string errors = ReadFileBytes(folder / "errors.txt");
        EXPECT_EQ(errors.find("Interrupted system call"), std::string::npos) << errors;
        EXPECT_TRUE(errors.find("result=cancelled ") != std::string::npos ||
                    written.find("result=cancelled ") != std::string::npos)
            << errors;
    }
}
