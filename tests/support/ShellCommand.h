// Runs shell command lines built from trusted parts (the PDF tools, comparison scripts) for tests.
#pragma once

#include <string>

struct ToolResult {
    int exitCode = -1; // -1 when the command could not run or did not exit normally
    std::string output;
};

// The command's exit code and standard output.
ToolResult RunCommandWithStatus(const std::string &command);

// The command's standard output.
std::string RunCommand(const std::string &command);
