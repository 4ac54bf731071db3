/*
 * Starts a helper program with posix_spawn and polls for its end. SpawnSetup owns the spawn
 * attributes and file actions of one call: it is built, filled by Prepare, passed to posix_spawn,
 * then released by its destructor. RunChildProcess spawns from a null-terminated argv and checks
 * every kPollInterval for an exit, a cancellation or the deadline, in that order. It then kills
 * the child's process group and reaps the child. FindProgramOnPath searches $PATH using
 * IsExecutableProgram.
 */
#include "process/ChildProcess.h"

#include "FVChildEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace {

// How often a running child is looked at.
constexpr std::chrono::milliseconds kPollInterval(10);

// m_Ready is true only when both objects were initialised, and only then does the destructor
// destroy them.
class SpawnSetup {
public:
    SpawnSetup() {
        m_Ready = posix_spawn_file_actions_init(&m_Actions) == 0;
        if (m_Ready && posix_spawnattr_init(&m_Attributes) != 0) {
            posix_spawn_file_actions_destroy(&m_Actions);
            m_Ready = false;
        }
    }
    ~SpawnSetup() {
        if (m_Ready) {
            posix_spawnattr_destroy(&m_Attributes);
            posix_spawn_file_actions_destroy(&m_Actions);
        }
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // A new process group, default signal handling, the standard streams on /dev/null.
    bool Prepare(const fs::path &workingFolder) {
        if (!m_Ready)
            return false;
        // These signals return to their default action in the child, and the empty mask leaves
        // nothing blocked, whatever the caller had set.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        // Process group 0 gives the child a group id equal to its pid, which kill(-child) relies
        // on.
        if (posix_spawnattr_setflags(&m_Attributes, flags) != 0 ||
            posix_spawnattr_setpgroup(&m_Attributes, 0) != 0 ||
            posix_spawnattr_setsigdefault(&m_Attributes, &defaults) != 0 ||
            posix_spawnattr_setsigmask(&m_Attributes, &none) != 0)
            return false;
        // Descriptors 0, 1 and 2 are opened here; only 0 is opened for reading.
        for (int stream = 0; stream < 3; ++stream)
            if (posix_spawn_file_actions_addopen(&m_Actions, stream, "/dev/null",
                                                 stream == 0 ? O_RDONLY : O_WRONLY, 0) != 0)
                return false;
        // An empty folder adds no chdir, so the child starts in the caller's current folder.
        return workingFolder.empty() ||
               posix_spawn_file_actions_addchdir_np(&m_Actions, workingFolder.c_str()) == 0;
    }

    const posix_spawn_file_actions_t *Actions() const { return &m_Actions; }
    const posix_spawnattr_t *Attributes() const { return &m_Attributes; }

private:
    posix_spawn_file_actions_t m_Actions{};
    posix_spawnattr_t m_Attributes{};
    bool m_Ready = false;
};

} // namespace

ChildResult RunChildProcess(const std::vector<std::string> &arguments, const fs::path &workingFolder,
                            std::chrono::milliseconds timeout, const std::function<bool()> &isCancelled) {
    if (arguments.empty() || !IsExecutableProgram(arguments.front()))
        return {};
    SpawnSetup setup;
    if (!setup.Prepare(workingFolder))
        return {};
    // posix_spawn takes non-const pointers; the strings outlive the call, and the array ends with
    // the null it requires.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const ChildEnvironmentBlock environment;
    pid_t child = -1;
    // Element 0 is used as the path itself, with no $PATH search.
    if (posix_spawn(&child, argv.front(), setup.Actions(), setup.Attributes(), argv.data(),
                    environment.Entries()) != 0)
        return {};

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ChildStatus ending = ChildStatus::Exited;
    for (;;) {
        // The ended child is left unreaped, so its pid, and with it the group, cannot be taken meanwhile.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            break;
        // This runs only after the exit test, so a child that ended during the last sleep counts
        // as exited even if the deadline has also passed.
        if (isCancelled && isCancelled()) {
            ending = ChildStatus::Cancelled;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ending = ChildStatus::TimedOut;
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Whatever the program started and left behind goes with it.
    kill(-child, SIGKILL);
    int status = 0;
    // Reaps the child, retrying when a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ending != ChildStatus::Exited)
        return {ending, -1};
    if (WIFEXITED(status))
        return {ChildStatus::Exited, WEXITSTATUS(status)};
    return {ChildStatus::Crashed, -1};
}

bool IsExecutableProgram(const fs::path &path) {
    struct stat info {};
    // stat follows symbolic links, so a link to an executable regular file passes.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

fs::path FindProgramOnPath(const std::string &name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    const char *path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // Empty entries, as in "a::b", are skipped rather than read as the current folder.
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / name;
        if (IsExecutableProgram(candidate))
            return candidate;
    }
    return {};
}
