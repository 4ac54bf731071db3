#include "ShellCommand.h"

#include <cstdio>
#include <sys/wait.h>

ToolResult RunCommandWithStatus(const std::string &command) {
    ToolResult result;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string RunCommand(const std::string &command) {
    return RunCommandWithStatus(command).output;
}
