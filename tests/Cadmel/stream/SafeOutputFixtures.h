// Helpers of the safe output file's tests: the named road for one test, and runs in a child process under
// a file size limit or killed on the way.
#pragma once

#include "stream/XSafeOutputFile.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

// Temporaries of the named road for one test, unnamed ones again after it.
class NamedRoad {
public:
    explicit NamedRoad(bool named) { XSafeOutputFile::UseNamedTemporaries(named); }
    ~NamedRoad() { XSafeOutputFile::UseNamedTemporaries(false); }
    NamedRoad(const NamedRoad &) = delete;
    NamedRoad &operator=(const NamedRoad &) = delete;
};

// Runs `call` in a child process whose files may not grow past `limit` bytes (writes beyond fail with
// EFBIG, as on a full disk); its exit code, -1 when it did not exit.
template <typename Call> int InChildWithFileSizeLimit(rlim_t limit, Call &&call) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit size{limit, limit};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(100);
        ::_exit(call());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
