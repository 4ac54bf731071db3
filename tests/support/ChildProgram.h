// Programs under test run as child processes that a test can signal: started with their output on
// /dev/null, or in files when given, and, when given, a temporary folder of their own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Starts `program` with the arguments; TMPDIR is `temporaryFolder` when one is given, and its standard
// output and error go to the files given (made or replaced). The child's pid, -1 when it could not start.
pid_t StartProgram(const std::string &program, const std::vector<std::string> &arguments,
                   const std::filesystem::path &temporaryFolder = {},
                   const std::filesystem::path &standardOutput = {},
                   const std::filesystem::path &standardError = {});
// Waits for the child to end: its exit code, or 128 plus the number of the signal that ended it.
int WaitForProgram(pid_t child);
// The names of the files the process holds open in `folder`, as the kernel gives them: an unnamed temporary
// it writes there shows as "#INODE (deleted)".
std::vector<std::string> FilesOpenIn(pid_t process, const std::filesystem::path &folder);
// Polls `ready` every few milliseconds for up to a minute; true once it answered true.
bool WaitUntil(const std::function<bool()> &ready);
