// What the program's command line asks, read from the bytes of the arguments before the toolkit starts:
// the help or the version (answered on standard output with no window), files to open (named by their
// bytes, whatever their encoding), or an option it does not know. The Qt toolkit's own options are passed on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct CommandLine {
    enum class Request { Open, Help, Version, Invalid };
    Request request = Request::Open;
    // The files to open, as given; "--" ends the options, so a file name after it may begin with "-".
    std::vector<std::filesystem::path> files;
    // For the toolkit: the program's name, then the toolkit's options and their values.
    std::vector<std::string> toolkitArguments;
    // For Invalid: the message for standard error.
    std::string error;
};

CommandLine ReadCommandLine(int argc, const char *const *argv);

// The texts the program prints for --help and --version, each ending with a line end.
std::string CommandLineHelp();
std::string CommandLineVersion();
