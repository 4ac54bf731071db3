// Runs a helper program as a child process: started from an argument vector (never through a shell) in a
// process group of its own, with standard input and output on /dev/null, waited for up to a timeout while
// a cancellation test is polled; on timeout or cancellation the whole group is killed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

enum class ChildStatus {
    // The program ran and exited; see exitCode.
    Exited,
    // The program ended on a signal (a crash).
    Crashed,
    // The timeout passed first; the group was killed.
    TimedOut,
    // The cancellation test answered true; the group was killed.
    Cancelled,
    // The program could not be started (missing or not executable).
    NotStarted,
};

struct ChildResult {
    ChildStatus status = ChildStatus::NotStarted;
    int exitCode = -1;

    bool Succeeded() const { return status == ChildStatus::Exited && exitCode == 0; }
};

// Runs `arguments` (element 0 is the program's path) in `workingFolder` (empty: the caller's). Every
// process the program leaves in its group is killed before the call returns, also when it exited normally.
ChildResult RunChildProcess(const std::vector<std::string> &arguments,
                            const std::filesystem::path &workingFolder, std::chrono::milliseconds timeout,
                            const std::function<bool()> &isCancelled = {});

// Whether the path names an executable regular file.
bool IsExecutableProgram(const std::filesystem::path &path);
// The first executable regular file of that name in the folders of $PATH; empty when there is none.
std::filesystem::path FindProgramOnPath(const std::string &name);
