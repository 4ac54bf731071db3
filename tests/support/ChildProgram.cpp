#include "ChildProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Opens `path` for the child's output, /dev/null when empty.
int OutputFile(const std::filesystem::path &path) {
    return path.empty() ? ::open("/dev/null", O_WRONLY)
                        : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

} // namespace

pid_t StartProgram(const std::string &program, const std::vector<std::string> &arguments,
                   const std::filesystem::path &temporaryFolder, const std::filesystem::path &standardOutput,
                   const std::filesystem::path &standardError) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(OutputFile(standardOutput), STDOUT_FILENO);
        ::dup2(OutputFile(standardError), STDERR_FILENO);
        if (!temporaryFolder.empty())
            ::setenv("TMPDIR", temporaryFolder.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

int WaitForProgram(pid_t child) {
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitUntil(const std::function<bool()> &ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> FilesOpenIn(pid_t process, const std::filesystem::path &folder) {
    std::error_code error;
    const std::string prefix = std::filesystem::weakly_canonical(folder, error).string() + "/";
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(process) + "/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code gone;
        const std::string target = std::filesystem::read_symlink(entry->path(), gone).string();
        if (!gone && target.starts_with(prefix))
            names.push_back(target.substr(prefix.size()));
    }
    return names;
}
