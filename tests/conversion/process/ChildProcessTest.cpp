/*
 * Checks RunChildProcess, which takes an argument list whose first entry is the program, a working
 * folder, a timeout and an optional cancel predicate, and returns a ChildResult holding a status
 * and an exit code. Scripts written into a scratch folder exercise normal exits, deaths by signal
 * and programs that never start. Arguments must arrive literally, without a shell, and a
 * process-only variable is removed from the environment. Timeout, cancellation and a plain exit
 * all end background processes the script left behind. FindProgramOnPath is checked for bare,
 * absolute, unknown and empty names.
 */
#include "process/ChildProcess.h"

#include "FakeProgram.h"
#include "FileBytes.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Writes `body` with WriteFakeProgram and runs it with no arguments in the scratch folder, where
// the scripts leave their files.
ChildResult RunScript(const ScratchFolder &folder, std::string_view body,
                      std::chrono::milliseconds timeout = 10s) {
    WriteFakeProgram(folder / "program", body);
    return RunChildProcess({folder.File("program")}, folder.Path(), timeout);
}

} // namespace

TEST(ChildProcess, EndingsAreToldApart) {
    struct Case {
        const char *body;
        ChildStatus status;
        int exitCode;
    } cases[] = {
        {"exit 0", ChildStatus::Exited, 0},
        {"exit 3", ChildStatus::Exited, 3},
        {"kill -SEGV $$", ChildStatus::Crashed, -1},
        {"kill -KILL $$", ChildStatus::Crashed, -1},
    };
    for (const Case &c : cases) {
        ScratchFolder folder;
        const ChildResult result = RunScript(folder, c.body);
        EXPECT_EQ(result.status, c.status) << c.body;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.body;
        EXPECT_EQ(result.Succeeded(), c.status == ChildStatus::Exited && c.exitCode == 0) << c.body;
    }
}

TEST(ChildProcess, AMissingOrNonExecutableProgramIsNotStarted) {
    ScratchFolder folder;
    // This file is written with WriteFileBytes rather than WriteFakeProgram. It is still expected
    // not to start, like a missing file, an empty name or an empty argument list.
    WriteFileBytes(folder / "plain", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(RunChildProcess({folder.File("missing")}, {}, 1s).status, ChildStatus::NotStarted);
    EXPECT_EQ(RunChildProcess({folder.File("plain")}, {}, 1s).status, ChildStatus::NotStarted);
    EXPECT_EQ(RunChildProcess({folder.File("")}, {}, 1s).status, ChildStatus::NotStarted);
    EXPECT_EQ(RunChildProcess({}, {}, 1s).status, ChildStatus::NotStarted);
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    ScratchFolder folder;
    WriteFakeProgram(folder / "program", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > arguments");
    // The first argument is the program itself. The rest contain shell syntax that would create
    // files if a shell read it, and the script writes each argument on its own line.
    const std::vector<std::string> arguments = {folder.File("program"), "two words", "$(touch injected)",
                                                "; touch injected2", "-x"};
    ASSERT_TRUE(RunChildProcess(arguments, folder.Path(), 10s).Succeeded());
    EXPECT_EQ(ReadFileBytes(folder / "arguments"), "two words\n$(touch injected)\n; touch injected2\n-x\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));
    EXPECT_FALSE(std::filesystem::exists(folder / "injected2"));
}

// The variable that makes cairo leave its PDF streams uncompressed is this process's alone; the rest of
// the environment reaches the child.
TEST(ChildProcess, TheChildGetsTheEnvironmentWithoutTheProcessOnlyVariables) {
    const ScopedEnvironment debug("CAIRO_DEBUG_PDF", "1");
    const ScopedEnvironment kept("FOLIVO_CHILD_TEST", "kept value");
    ScratchFolder folder;
    ASSERT_TRUE(RunScript(folder, "env > environment").Succeeded());
    const std::string environment = ReadFileBytes(folder / "environment");
    EXPECT_EQ(environment.find("CAIRO_DEBUG_PDF"), std::string::npos) << environment;
    EXPECT_NE(environment.find("FOLIVO_CHILD_TEST=kept value\n"), std::string::npos) << environment;
}

TEST(ChildProcess, AHungProgramIsKilledWithItsGroupAtTheTimeout) {
    ScratchFolder folder;
    const auto start = std::chrono::steady_clock::now();
    // The script starts a background sleep, records its pid and then hangs. After the 300 ms
    // timeout that helper must end too, and the call must return long before either sleep would
    // finish.
    const ChildResult result = RunScript(folder, "sleep 60 &\necho $! > helper\nsleep 60", 300ms);
    EXPECT_EQ(result.status, ChildStatus::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    const int helper = ReadPidFile(folder / "helper");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(ProcessEnds(helper));
}

TEST(ChildProcess, CancellationKillsTheGroup) {
    ScratchFolder folder;
    // The pid is written to started and only then renamed to helper, so helper appears complete.
    // The cancel predicate therefore fires only once ReadPidFile can read the pid.
    WriteFakeProgram(folder / "program", "sleep 60 &\necho $! > started\nmv started helper\nsleep 60");
    const ChildResult result = RunChildProcess({folder.File("program")}, folder.Path(), 60s,
                                               [&] { return std::filesystem::exists(folder / "helper"); });
    EXPECT_EQ(result.status, ChildStatus::Cancelled);
    const int helper = ReadPidFile(folder / "helper");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(ProcessEnds(helper));
}

TEST(ChildProcess, WhatAProgramLeavesRunningEndsWithIt) {
    ScratchFolder folder;
    // The script exits at once and leaves a background sleep running, which is still expected to
    // end.
    const ChildResult result = RunScript(folder, "sleep 60 &\necho $! > helper\nexit 0");
    EXPECT_TRUE(result.Succeeded());
    const int helper = ReadPidFile(folder / "helper");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(ProcessEnds(helper));
}

TEST(ChildProcess, ProgramsAreFoundOnThePath) {
    // A bare name is searched for in PATH, while a name with a slash, an unknown name and an empty
    // name all give an empty path.
    EXPECT_EQ(FindProgramOnPath("sh").filename(), "sh");
    EXPECT_TRUE(FindProgramOnPath("no-such-program-here").empty());
    EXPECT_TRUE(FindProgramOnPath("/bin/sh").empty());
    EXPECT_TRUE(FindProgramOnPath("").empty());
}
