#include "AnotherUsersFiles.h"

#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

namespace {

constexpr uid_t kOther = 65534;

bool WriteNew(const std::filesystem::path &path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && written;
}

} // namespace

bool MakeAnotherUsersFiles(const std::filesystem::path &folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0))
            ::_exit(1);
        const bool made = WriteNew(folder / "notes.txt", "notes") &&
                          ::mkdir((folder / "dir").c_str(), 0755) == 0 &&
                          WriteNew(folder / "dir" / "thesis.txt", "thesis");
        ::_exit(made ? 0 : 2);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool AnotherUsersFilesAreWhole(const std::filesystem::path &folder) {
    return ReadFileBytes(folder / "notes.txt") == "notes" &&
           ReadFileBytes(folder / "dir" / "thesis.txt") == "thesis";
}
