// to_pdf under a limit on the user's processes, where the system refuses every thread it asks for: the text
// converts on the main thread, web pages fail with their cause, and SIGTERM still cancels the run. A run
// that hangs is killed after a minute, so a hang fails the test rather than blocking it.
#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef FOLIVO_TO_PDF

namespace {

namespace fs = std::filesystem;

// The longest a limited run may take before it counts as hung.
constexpr auto kHangTimeout = std::chrono::minutes(1);

// Starts to_pdf with the arguments as a user without privileges ("nobody" when the test runs as root)
// whose processes are limited to one, so that every thread start is refused. Standard output and error go
// to the files. Leak checking is off in the child: the sanitizer's leak checker needs a thread of its own.
pid_t StartUnderProcessLimit(const std::vector<std::string> &arguments, const fs::path &output,
                             const fs::path &errors) {
    std::vector<std::string> words{FOLIVO_TO_PDF};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const struct passwd *nobody = ::getpwnam("nobody");
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::dup2(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    const char *sanitizer = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
    if (::geteuid() == 0 && (!nobody || ::setgroups(0, nullptr) != 0 ||
                             ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                             ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0))
        ::_exit(126);
    const struct rlimit one { 1, 1 };
    if (::setrlimit(RLIMIT_NPROC, &one) != 0)
        ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// The child's exit code, 128 plus the signal that ended it, or -1 when it was still running after
// kHangTimeout (it is then killed).
int WaitOrKill(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + kHangTimeout;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A folder the unprivileged user may write into, with a text of `lines` numbered lines.
void PrepareFolder(const ScratchFolder &folder, int lines) {
    std::string text;
    for (int line = 0; line < lines; ++line)
        text += "Line " + std::to_string(line) + " of a text converted without threads\n";
    WriteFileBytes(folder / "t1.txt", text);
    fs::permissions(folder.Path(), fs::perms::all);
    fs::permissions(folder / "t1.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// What a limited run gave: its status as WaitOrKill gives it, its standard output and error.
struct LimitedRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs to_pdf in the folder under the limit; `whileRunning`, when given, is called with its process id.
LimitedRun RunUnderProcessLimit(const ScratchFolder &folder, const std::vector<std::string> &arguments,
                                const std::function<void(pid_t)> &whileRunning = {}) {
    LimitedRun run;
    const pid_t child = StartUnderProcessLimit(arguments, folder / "stdout.txt", folder / "stderr.txt");
    if (child <= 0)
        return run;
    if (whileRunning)
        whileRunning(child);
    run.status = WaitOrKill(child);
    run.output = ReadFileBytes(folder / "stdout.txt");
    run.errors = ReadFileBytes(folder / "stderr.txt");
    return run;
}

TEST(ToPDFProcessLimit, ConvertsTextOnTheMainThreadWhenNoThreadMayStart) {
    ScratchFolder folder;
    PrepareFolder(folder, 200);
    const LimitedRun run =
        RunUnderProcessLimit(folder, {"--text", "--single", folder.File("out.pdf"), folder.File("t1.txt")});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.output.starts_with("result=ok ")) << run.output;
    // The limit was in force: Qt said its thread could not start.
    EXPECT_NE(run.errors.find("Thread creation error"), std::string::npos) << run.errors;
    const std::string text = RunCommand("pdftotext '" + folder.File("out.pdf") + "' -");
    EXPECT_NE(text.find("Line 0 of a text"), std::string::npos);
    EXPECT_NE(text.find("Line 199 of a text"), std::string::npos);
}

TEST(ToPDFProcessLimit, RefusesWebPagesWithTheirCause) {
    ScratchFolder folder;
    PrepareFolder(folder, 1);
    WriteFileBytes(folder / "page.html", "<p>A page</p>");
    fs::permissions(folder / "page.html",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const LimitedRun run = RunUnderProcessLimit(
        folder, {"--html", "--single", folder.File("out.pdf"), folder.File("page.html")});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(run.output.starts_with("result=failed ")) << run.output;
    EXPECT_NE(run.errors.find("web pages need a thread of their own"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(folder / "out.pdf"));
}

TEST(ToPDFProcessLimit, StopSignalEndsTheRun) {
    // Long enough that the run is laying out or printing when the signal comes.
    ScratchFolder folder;
    PrepareFolder(folder, 150000);
    const LimitedRun run = RunUnderProcessLimit(
        folder, {"--text", "--single", folder.File("out.pdf"), folder.File("t1.txt")}, [&](pid_t child) {
            // The refused thread start is said just before the conversion begins on the main thread.
            const auto deadline = std::chrono::steady_clock::now() + kHangTimeout;
            while (ReadFileBytes(folder / "stderr.txt").find("Thread creation error") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(child, SIGTERM);
        });
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(run.output.starts_with("result=cancelled ")) << run.output;
    EXPECT_FALSE(fs::exists(folder / "out.pdf"));
}

} // namespace

#endif
