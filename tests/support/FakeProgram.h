// Stand-ins for helper programs in tests: small shell scripts written into a scratch folder, and a look at
// whether a process they started is still alive.
#pragma once

#include <filesystem>
#include <string_view>

// Writes "#!/bin/sh" and `body` to `path` and makes it executable; throws std::runtime_error on failure.
void WriteFakeProgram(const std::filesystem::path &path, std::string_view body);
// Waits up to two seconds for the process to end (a zombie counts as ended); true when it did.
bool ProcessEnds(int pid);
// The pid written as text in the file, once it is there (waits up to five seconds); -1 without one.
int ReadPidFile(const std::filesystem::path &path);
