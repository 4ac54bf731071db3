// A program of bench/ whose output file is its standard output (/dev/stdout, or the file standard output was
// sent to) keeps standard output for that file alone: what the process prints there (messages, the result
// line) goes to standard error instead.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// The path to write the output file `path` through. When `path` names the file open as standard output,
// from now on what the process prints on standard output goes to standard error, a line at a time so that it
// keeps its place among the messages there; the output then keeps a descriptor of its own, named by the path
// given back ("/dev/fd/N") when `path` reached it through standard output's descriptor. Else `path` itself.
// Called before anything is printed.
inline std::string KeepStandardOutputForFile(const char *path) {
    struct stat named {
    }, open{};
    if (::stat(path, &named) != 0 || ::fstat(STDOUT_FILENO, &open) != 0 || named.st_dev != open.st_dev ||
        named.st_ino != open.st_ino)
        return path;
    const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    // Without a descriptor of its own the file goes where standard output goes, and the messages with it.
    if (kept < 0)
        return path;
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // A name in a folder still leads to the file; /dev/stdout now leads to standard error.
    struct stat now {};
    if (::stat(path, &now) == 0 && now.st_dev == named.st_dev && now.st_ino == named.st_ino) {
        ::close(kept);
        return path;
    }
    return "/dev/fd/" + std::to_string(kept);
}
