#include "stream/XSafeOutputFile.h"
#include "CapturedCall.h"
#include "FileBytes.h"
#include "SafeOutputFixtures.h"
#include "ScratchFolder.h"
#include "stream/XSourceFileGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs `call` in a child process, which `call` ends with SIGKILL; true when it died so.
template <typename Call> bool DiesKilled(Call &&call) {
    const pid_t child = ::fork();
    if (child == 0) {
        call();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

// Called with each descriptor this program syncs, before the sync.
std::function<void(int)> syncWatcher;
// The error every lock of the program fails with, as on a file system without locks; 0 for real locks.
int lockFailure = 0;
// True while the process plays a system without /proc.
bool withoutProc = false;
// Folder reads that still succeed before every further one fails with EIO; -1 for no failures.
int folderReadsLeft = -1;
// Called with each folder being read and the entry read (null at its end).
std::function<void(DIR *, const dirent *)> readWatcher;
// Called with each name a link of the program made, after it was made.
std::function<void(const char *)> linkWatcher;

// One system setting of the program's for one test, put back after it.
template <typename T> class Playing {
public:
    Playing(T &setting, T value) : m_Setting(setting), m_Before(setting) { setting = value; }
    ~Playing() { m_Setting = m_Before; }
    Playing(const Playing &) = delete;
    Playing &operator=(const Playing &) = delete;

private:
    T &m_Setting;
    T m_Before;
};

std::vector<int> OpenDescriptors() {
    std::vector<int> open;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd"))
        open.push_back(std::stoi(entry.path().filename().string()));
    std::sort(open.begin(), open.end());
    return open;
}

// All that can be read from `fd` until its writers are gone.
std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, size_t(got));
    }
}

// Writes `bytes` through the output's write path as a writer that reads its file back does: the bytes,
// then the first ones again after reading them back. True when the file behaved as a seekable file.
bool WriteReadingBack(const XSafeOutputFile &output, const std::string &bytes) {
    std::FILE *file = std::fopen(output.WritePath().c_str(), "w+b");
    if (!file)
        return false;
    std::string head(16, '\0');
    const bool seekable = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                          std::fseek(file, 0, SEEK_SET) == 0 &&
                          std::fread(head.data(), 1, head.size(), file) == head.size() &&
                          head == bytes.substr(0, head.size()) && std::fseek(file, 0, SEEK_SET) == 0 &&
                          std::fwrite(head.data(), 1, head.size(), file) == head.size();
    return std::fclose(file) == 0 && seekable;
}

} // namespace

// Every sync of the program passes here, so a test can see what is synced when.
extern "C" int fsync(int fd) {
    if (syncWatcher)
        syncWatcher(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// Every lock of the program passes here, so a test can play a file system without locks.
extern "C" int flock(int fd, int operation) {
    if (lockFailure != 0) {
        errno = lockFailure;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

// Without /proc there is no folder of open files.
extern "C" int access(const char *path, int mode) {
    if (withoutProc && std::string_view(path).starts_with("/proc")) {
        errno = ENOENT;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_faccessat, AT_FDCWD, path, mode));
}

// Folder reads of the program, which a test can make fail in the middle of a folder.
extern "C" dirent *readdir(DIR *folder) {
    static const auto next = reinterpret_cast<dirent *(*)(DIR *)>(::dlsym(RTLD_NEXT, "readdir"));
    if (folderReadsLeft == 0) {
        errno = EIO;
        return nullptr;
    }
    if (folderReadsLeft > 0)
        --folderReadsLeft;
    dirent *entry = next(folder);
    if (readWatcher)
        readWatcher(folder, entry);
    return entry;
}

// Every link the program makes passes here, so a test can stop a writer right after it named its file.
extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
    const int made = static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
    if (made == 0 && linkWatcher)
        linkWatcher(to);
    return made;
}

TEST(XSafeOutputFile, ANewFileAppearsOnlyWhenCommitted) {
    ScratchFolder folder;
    XSafeOutputFile output;
    output.Open(folder / "out.pdf");
    EXPECT_FALSE(output.InPlace());
    // The temporary file is made in the destination's folder, and is not the destination.
    EXPECT_EQ(fs::read_symlink(output.WritePath()).parent_path(), fs::canonical(folder.Path()));
    EXPECT_NE(fs::read_symlink(output.WritePath()).filename(), "out.pdf");
    WriteFileBytes(output.WritePath(), "complete");
    EXPECT_FALSE(fs::exists(folder / "out.pdf"));
    EXPECT_TRUE(output.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "complete");
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    EXPECT_TRUE(output.WritePath().empty());
}

TEST(XSafeOutputFile, ANewNameIsTakenOnlyWhenCommittedAndNeverReplacesAFile) {
    ScratchFolder folder;
    WriteFileBytes(folder / "Report.pdf", "theirs");
    XSafeOutputFile first;
    XSafeOutputFile second;
    first.OpenNew(folder.Path(), "Report", "pdf");
    second.OpenNew(folder.Path(), "Report", "pdf");
    WriteFileBytes(first.WritePath(), "first");
    WriteFileBytes(second.WritePath(), "second");
    // While written, only hidden temporaries sit beside what was there.
    for (const std::string &name : FileNames(folder.Path()))
        EXPECT_TRUE(name == "Report.pdf" || name.starts_with(".Report.pdf.")) << name;
    // "Report 1.pdf" appears meanwhile: the outputs take the next free names.
    WriteFileBytes(folder / "Report 1.pdf", "also theirs");
    EXPECT_TRUE(second.Commit());
    EXPECT_TRUE(first.Commit());
    EXPECT_EQ(second.CommittedPath(), folder / "Report 2.pdf");
    EXPECT_EQ(first.CommittedPath(), folder / "Report 3.pdf");
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{"Report 1.pdf", "Report 2.pdf", "Report 3.pdf", "Report.pdf"}));
    EXPECT_EQ(ReadFileBytes(folder / "Report.pdf"), "theirs");
    EXPECT_EQ(ReadFileBytes(folder / "Report 1.pdf"), "also theirs");
    EXPECT_EQ(ReadFileBytes(folder / "Report 3.pdf"), "first");

    XSafeOutputFile discarded;
    discarded.OpenNew(folder.Path(), "Report", "pdf");
    discarded.Discard();
    EXPECT_EQ(FileNames(folder.Path()).size(), 4u);
}

TEST(XSafeOutputFile, AnExistingFileSurvivesADiscardedOutputAndIsReplacedWithItsPermissions) {
    ScratchFolder folder;
    // An empty file is a destination like any other.
    for (const char *earlier : {"", "earlier"}) {
        WriteFileBytes(folder / "out.txt", earlier);
        ::chmod((folder / "out.txt").c_str(), 0640);
        {
            XSafeOutputFile output;
            output.Open(folder / "out.txt");
            WriteFileBytes(output.WritePath(), "partial");
            output.Discard();
        }
        {
            // Not committed: the object's end discards it too.
            XSafeOutputFile output;
            output.Open(folder / "out.txt");
            WriteFileBytes(output.WritePath(), "partial");
        }
        EXPECT_EQ(ReadFileBytes(folder / "out.txt"), earlier);
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.txt"});
    }

    XSafeOutputFile output;
    output.Open(folder / "out.txt");
    WriteFileBytes(output.WritePath(), "new");
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "out.txt"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "out.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(XSafeOutputFile, ALinkIsWrittenAtItsTargetAndStays) {
    ScratchFolder folder;
    fs::create_directory(folder / "real");
    WriteFileBytes(folder / "real" / "out.pdf", "earlier");
    fs::create_symlink(folder / "real" / "out.pdf", folder / "link.pdf");
    XSafeOutputFile output;
    output.Open(folder / "link.pdf");
    EXPECT_EQ(fs::read_symlink(output.WritePath()).parent_path(), fs::canonical(folder / "real"));
    WriteFileBytes(output.WritePath(), "new");
    ASSERT_TRUE(output.Commit());
    EXPECT_TRUE(fs::is_symlink(folder / "link.pdf"));
    EXPECT_EQ(ReadFileBytes(folder / "real" / "out.pdf"), "new");
}

TEST(XSafeOutputFile, TheSourceIsRefusedByAnyNameBeforeAnythingIsMade) {
    ScratchFolder folder;
    WriteFileBytes(folder / "in.xps", "source bytes");
    fs::create_symlink(folder / "in.xps", folder / "link.xps");
    fs::create_hard_link(folder / "in.xps", folder / "hard.xps");
    fs::create_directory(folder / "sub");
    const fs::path names[] = {folder / "in.xps", folder / "link.xps", folder / "hard.xps",
                              folder / "sub" / ".." / "in.xps"};
    for (const fs::path &destination : names) {
        SCOPED_TRACE(destination);
        XSafeOutputFile output;
        EXPECT_EQ(ThrownCode([&] { output.Open(destination, folder / "in.xps"); }), kOutputIsSource);
        EXPECT_EQ(ThrownCode([&] { output.Open(folder / "in.xps", destination); }), kOutputIsSource);
        EXPECT_TRUE(output.WritePath().empty());
    }
    EXPECT_EQ(ReadFileBytes(folder / "in.xps"), "source bytes");
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"hard.xps", "in.xps", "link.xps", "sub"}));
    EXPECT_TRUE(XSafeOutputFile::IsSameFile(folder / "link.xps", folder / "hard.xps"));
    EXPECT_FALSE(XSafeOutputFile::IsSameFile(folder / "in.xps", folder / "absent"));
}

TEST(XSafeOutputFile, DevicesAndPipesGetTheWholeFileWrittenAsASeekableFile) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::string bytes;
    for (int line = 0; bytes.size() < 300000; ++line)
        bytes += "line " + std::to_string(line) + "\n";
    std::string expected = bytes;
    expected.replace(0, 16, bytes.substr(0, 16));

    // A pipe with a reader: the reader gets every byte, after the writer read its file back.
    {
        const int reader = ::open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ::fcntl(reader, F_SETFL, 0);
        XSafeOutputFile output;
        output.Open(folder / "pipe");
        EXPECT_TRUE(output.InPlace());
        std::string read;
        std::thread reading([&] { read = ReadAll(reader); });
        EXPECT_TRUE(fs::is_regular_file(output.WritePath()));
        EXPECT_TRUE(WriteReadingBack(output, bytes));
        EXPECT_TRUE(output.Commit());
        EXPECT_EQ(output.CommittedPath(), folder / "pipe");
        reading.join();
        ::close(reader);
        EXPECT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
    }

    // /dev/stdout into a pipe, in a child whose standard output is one.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        XSafeOutputFile output;
        if (!output.TryOpen("/dev/stdout") || !WriteReadingBack(output, bytes))
            ::_exit(2);
        ::_exit(output.Commit() ? 0 : 1);
    }
    ::close(ends[1]);
    const std::string piped = ReadAll(ends[0]);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(piped == expected) << piped.size();

    // Devices: taken whole by /dev/null, refused by /dev/full; neither is ever removed.
    for (const auto &[device, committed] : {std::pair{"/dev/null", true}, std::pair{"/dev/full", false}}) {
        if (!fs::is_character_file(device))
            continue;
        SCOPED_TRACE(device);
        struct stat before {};
        ASSERT_EQ(::stat(device, &before), 0);
        {
            XSafeOutputFile output;
            output.Open(device);
            EXPECT_TRUE(WriteReadingBack(output, bytes));
            EXPECT_EQ(output.Commit(), committed);
            output.Open(device);
        }
        struct stat after {};
        ASSERT_EQ(::stat(device, &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"pipe"});
}

TEST(XSafeOutputFile, APipeWithoutAReaderIsRefusedAtOnce) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    XSafeOutputFile output;
    errno = 0;
    EXPECT_EQ(ThrownCode([&] { output.Open(folder / "pipe"); }), kOutputFileFailed);
    EXPECT_EQ(errno, ENXIO) << std::strerror(errno);
    EXPECT_TRUE(output.WritePath().empty());
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"pipe"});
}

TEST(XSafeOutputFile, AStopSignalEndsACommitToAReaderThatNeverReads) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const int reader = ::open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // A program that catches the signal to end the normal way, restarting what it interrupts.
        struct sigaction action {};
        action.sa_handler = [](int) {};
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        XSafeOutputFile output;
        if (!output.TryOpen(folder / "pipe"))
            ::_exit(2);
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(3);
        WriteFileBytes(output.WritePath(), std::string(4 << 20, 'x'));
        const bool committed = output.Commit();
        ::_exit(committed ? 0 : 1);
    }
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    // The child fills the pipe and waits for room that never comes; asked to stop until it ends, or for
    // thirty seconds.
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 300 && ended == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(child, SIGTERM);
        ended = ::waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(reader);
    ASSERT_EQ(ended, child) << "the commit did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(XSafeOutputFile, DestinationsThatCannotBeMadeThrow201) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    WriteFileBytes(folder / "plain", "a file, not a folder");
    for (const fs::path &path :
         {folder / "sub", folder / "missing" / "out", folder / "plain" / "out", fs::path()}) {
        SCOPED_TRACE(path);
        XSafeOutputFile output;
        EXPECT_EQ(ThrownCode([&] { output.Open(path); }), kOutputFileFailed);
        EXPECT_FALSE(output.Commit());
    }
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"plain", "sub"}));
}

TEST(XSafeOutputFile, TheCauseOfAFailureIsKeptUntilTheNextOutput) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    WriteFileBytes(folder / "source.xps", "source");
    fs::create_symlink("loop", folder / "loop");
    struct Case {
        const char *name;
        fs::path destination;
        int error;
    };
    const Case cases[] = {
        {"a folder", folder / "sub", EISDIR},
        {"a missing folder", folder / "missing" / "out", ENOENT},
        {"a link loop", folder / "loop", ELOOP},
        {"the source", folder / "source.xps", EEXIST},
        {"a name too long", folder / std::string(300, 'n'), ENAMETOOLONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XSafeOutputFile output;
        EXPECT_FALSE(output.TryOpen(c.destination, folder / "source.xps"));
        // Other calls in between leave it as it was.
        errno = 0;
        EXPECT_EQ(output.Error(), c.error) << std::strerror(output.Error());
        output.Open(folder / "out");
        EXPECT_EQ(output.Error(), 0);
        output.Discard();
    }
    // A device that takes no byte fails the commit.
    struct stat full {};
    if (::stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode)) {
        XSafeOutputFile output;
        output.Open("/dev/full");
        WriteFileBytes(output.WritePath(), "bytes");
        EXPECT_FALSE(output.Commit());
        EXPECT_EQ(output.Error(), ENOSPC);
    }
    // Bytes that cannot be flushed on close.
    EXPECT_EQ(InChildWithFileSizeLimit(
                  100,
                  [&] {
                      XSafeOutputFile output;
                      output.Open(folder / "out.pdf");
                      std::FILE *file = std::fopen(output.WritePath().c_str(), "wb");
                      const std::string text(200, 'x');
                      if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
                          return 2;
                      return !output.CloseAndCommit(file) && output.Error() == EFBIG ? 0 : 1;
                  }),
              0);
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"loop", "source.xps", "sub"}));
}

TEST(XSafeOutputFile, GuardedSourcesAreRefusedByAnyNameWhileTheGuardLives) {
    ScratchFolder folder;
    WriteFileBytes(folder / "a.png", "first source");
    WriteFileBytes(folder / "b.png", "second source");
    fs::create_symlink(folder / "b.png", folder / "link.png");
    fs::create_hard_link(folder / "a.png", folder / "hard.png");
    {
        const XSourceFileGuard guard({folder / "a.png", folder / "missing.png", folder / "b.png"});
        for (const fs::path &destination : {folder / "a.png", folder / "hard.png", folder / "link.png"}) {
            SCOPED_TRACE(destination);
            XSafeOutputFile output;
            EXPECT_EQ(ThrownCode([&] { output.Open(destination); }), kOutputIsSource);
            EXPECT_FALSE(output.TryOpen(destination));
        }
        EXPECT_TRUE(XSourceFileGuard::IsGuarded(folder / "link.png"));
        EXPECT_FALSE(XSourceFileGuard::IsGuarded(folder / "missing.png"));
        {
            // A second guard of the same file ends without freeing the first one's.
            const XSourceFileGuard inner(folder / "a.png");
        }
        EXPECT_TRUE(XSourceFileGuard::IsGuarded(folder / "a.png"));
    }
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), "first source");
    EXPECT_EQ(ReadFileBytes(folder / "b.png"), "second source");
    XSafeOutputFile output;
    output.Open(folder / "a.png");
    WriteFileBytes(output.WritePath(), "replaced");
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), "replaced");
}

TEST(XSafeOutputFile, BytesThatCannotBeFlushedOnCloseLeaveTheDestinationAsItWas) {
    ScratchFolder folder;
    WriteFileBytes(folder / "out.pdf", "earlier");
    // 200 buffered bytes fit the stream; only the flush on close meets the 100-byte limit.
    const auto write = [&](size_t bytes) {
        XSafeOutputFile output;
        output.Open(folder / "out.pdf");
        std::FILE *file = std::fopen(output.WritePath().c_str(), "wb");
        const std::string text(bytes, 'x');
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
            return 2;
        return output.CloseAndCommit(file) ? 0 : 1;
    };
    EXPECT_EQ(InChildWithFileSizeLimit(100, [&] { return write(200); }), 1);
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "earlier");
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(InChildWithFileSizeLimit(100, [&] { return write(50); }), 0);
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), std::string(50, 'x'));

    XSafeOutputFile output;
    output.Open(folder / "out.pdf");
    EXPECT_FALSE(output.CloseAndCommit(nullptr));
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
}

TEST(XSafeOutputFile, TheTemporaryIsReachedOnlyThroughItsDescriptorNeverThroughItsName) {
    for (const bool named : {false, true}) {
        for (const bool newName : {false, true}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (newName ? ", new name" : ""));
            const NamedRoad road(named);
            ScratchFolder folder;
            WriteFileBytes(folder / "theirs", "not ours to write");
            XSafeOutputFile output;
            if (newName)
                output.OpenNew(folder.Path(), "out", "pdf");
            else
                output.Open(folder / "out.pdf");
            // Another user of the folder puts a link in the temporary's place before the writer opens it.
            std::vector<std::string> replaced;
            for (const std::string &name : FileNames(folder.Path())) {
                if (name == "theirs")
                    continue;
                fs::remove(folder / name);
                fs::create_symlink(folder / "theirs", folder / name);
                replaced.push_back(name);
            }
            // Unnamed, nothing shows in the folder before the commit.
            EXPECT_EQ(replaced.size(), named ? 1u : 0u);
            WriteFileBytes(output.WritePath(), "ours");
            // Named, the file they took the name of cannot be named again: it is lost, never theirs given.
            EXPECT_EQ(output.Commit(), !named);
            if (!named) {
                EXPECT_EQ(output.CommittedPath(), folder / "out.pdf");
                EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "ours");
            }
            EXPECT_EQ(ReadFileBytes(folder / "theirs"), "not ours to write");
            // The link is theirs: it stays as they made it.
            std::vector<std::string> expected = {"theirs"};
            if (!named)
                expected.push_back("out.pdf");
            expected.insert(expected.end(), replaced.begin(), replaced.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(FileNames(folder.Path()), expected);
        }
    }
}

TEST(XSafeOutputFile, TheFolderIsSyncedAfterTheNameIsGivenOnEveryRoad) {
    struct Case {
        const char *name;
        bool named;
        bool newName;
        bool existing;
    };
    const Case cases[] = {
        {"replacing", false, false, true},       {"new file", false, false, false},
        {"new name", false, true, false},        {"named, replacing", true, false, true},
        {"named, new file", true, false, false}, {"named, new name", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NamedRoad road(c.named);
        ScratchFolder folder;
        if (c.existing)
            WriteFileBytes(folder / "out.txt", "earlier");
        struct stat folderInfo {};
        ASSERT_EQ(::stat(folder.Path().c_str(), &folderInfo), 0);
        const fs::path expected = c.newName && c.existing ? folder / "out 1.txt" : folder / "out.txt";
        // What the file held each time the folder was synced.
        std::vector<std::string> seen;
        syncWatcher = [&](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_ino == folderInfo.st_ino &&
                info.st_dev == folderInfo.st_dev)
                seen.push_back(fs::exists(expected) ? ReadFileBytes(expected) : "missing");
        };
        XSafeOutputFile output;
        if (c.newName)
            output.OpenNew(folder.Path(), "out", "txt");
        else
            output.Open(folder / "out.txt");
        WriteFileBytes(output.WritePath(), "new");
        const bool committed = output.Commit();
        syncWatcher = nullptr;
        ASSERT_TRUE(committed);
        EXPECT_EQ(output.CommittedPath(), expected);
        EXPECT_EQ(seen, std::vector<std::string>{"new"});
    }
}

TEST(XSafeOutputFile, AFileCommittedToSyncLaterIsInPlaceAtOnceAndReachesTheDiskWhenSynced) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedRoad road(named);
        ScratchFolder folder;
        WriteFileBytes(folder / "cache.pdf", "earlier");
        struct stat folderInfo {};
        ASSERT_EQ(::stat(folder.Path().c_str(), &folderInfo), 0);
        // What each sync reached: the folder, or the bytes of the file.
        std::vector<std::string> seen;
        syncWatcher = [&](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) != 0)
                return;
            if (S_ISDIR(info.st_mode))
                seen.push_back(info.st_ino == folderInfo.st_ino ? "folder" : "another folder");
            else
                seen.push_back(ReadFileBytes("/proc/self/fd/" + std::to_string(fd)));
        };
        XSafeOutputFile output;
        output.Open(folder / "cache.pdf");
        WriteFileBytes(output.WritePath(), "new");
        const bool committed = output.Commit(XSafeOutputFile::Sync::Later);
        const std::vector<std::string> atCommit = seen;
        const bool synced = XSafeOutputFile::SyncToDisk(folder / "cache.pdf");
        const bool missingSynced = XSafeOutputFile::SyncToDisk(folder / "missing.pdf");
        syncWatcher = nullptr;
        ASSERT_TRUE(committed);
        EXPECT_TRUE(atCommit.empty());
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"cache.pdf"});
        EXPECT_EQ(ReadFileBytes(folder / "cache.pdf"), "new");
        EXPECT_TRUE(synced);
        EXPECT_FALSE(missingSynced);
        EXPECT_EQ(seen, (std::vector<std::string>{"new", "folder", "folder"}));
    }
}

TEST(XSafeOutputFile, AKilledWriterLeavesNothingBehind) {
    ScratchFolder folder;
    WriteFileBytes(folder / "out.pdf", "earlier");
    const std::string bytes(1 << 20, 'x');
    EXPECT_TRUE(DiesKilled([&] {
        XSafeOutputFile output;
        output.Open(folder / "out.pdf");
        WriteFileBytes(output.WritePath(), bytes);
        ::raise(SIGKILL);
    }));
    EXPECT_TRUE(DiesKilled([&] {
        XSafeOutputFile output;
        output.OpenNew(folder.Path(), "out", "pdf");
        WriteFileBytes(output.WritePath(), bytes);
        ::raise(SIGKILL);
    }));
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "earlier");
}

TEST(XSafeOutputFile, OnlyOurOwnTemporariesOfTheNameThatNoWriterHoldsAreRemoved) {
    ScratchFolder folder;
    // Writers killed on the named road, as on a file system without unnamed files.
    {
        const NamedRoad road(true);
        for (const char *name : {"Report.pdf", "Other.pdf"})
            ASSERT_TRUE(DiesKilled([&] {
                XSafeOutputFile output;
                output.Open(folder / name);
                WriteFileBytes(output.WritePath(), "partial");
                ::raise(SIGKILL);
            }));
    }
    std::vector<std::string> killed = FileNames(folder.Path());
    ASSERT_EQ(killed.size(), 2u);
    const std::string killedOther = killed[0].starts_with(".Other.pdf.") ? killed[0] : killed[1];
    const std::string held = ".Report.pdf.00000000000000aa.part";
    const std::string other = ".Report.pdf.note.part";
    const std::string uppercase = ".Report.pdf.00000000000000AA.part";
    const std::string otherProgram = ".other-program.0123456789abcdef.part";
    const std::string link = ".Report.pdf.00000000000000bb.part";
    const std::string foreign = ".Report.pdf.00000000000000cc.part";
    const std::string folderOfOurForm = ".Report.pdf.00000000000000dd.part";
    for (const std::string &name : {held, other, uppercase, otherProgram, foreign})
        WriteFileBytes(folder / name, "kept");
    fs::create_directory(folder / folderOfOurForm);
    fs::create_symlink(folder / held, folder / link);
    const int lock = ::open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Another user's file, where this user may give files away.
    const bool giveAway = ::geteuid() == 0 && ::chown((folder / foreign).c_str(), 65534, 65534) == 0;
    if (!giveAway)
        fs::remove(folder / foreign);

    EXPECT_EQ(XSafeOutputFile::RemoveStaleTemporaries(folder.Path(), "Report.pdf"), 1);
    std::vector<std::string> expected = {killedOther,  held, other,          uppercase,
                                         otherProgram, link, folderOfOurForm};
    if (giveAway)
        expected.push_back(foreign);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNames(folder.Path()), expected);
    // Once its writer is gone, the held one goes too.
    ::close(lock);
    EXPECT_EQ(XSafeOutputFile::RemoveStaleTemporaries(folder.Path(), "Report.pdf"), 1);
    EXPECT_FALSE(fs::exists(folder / held));

    // The first output of a run to a name sweeps that name's temporaries.
    XSafeOutputFile output;
    output.Open(folder / "Other.pdf");
    EXPECT_FALSE(fs::exists(folder / killedOther));
    EXPECT_TRUE(fs::exists(folder / other));
    EXPECT_TRUE(fs::exists(folder / otherProgram));
}

TEST(XSafeOutputFile, ASweepNeverTakesTheTemporaryOfALiveWriter) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedRoad road(named);
        ScratchFolder folder;
        WriteFileBytes(folder / "store", "0");
        // Another process sweeps the folder without pause while this one writes the store.
        const pid_t sweeper = ::fork();
        if (sweeper == 0) {
            for (;;)
                XSafeOutputFile::RemoveStaleTemporaries(folder.Path(), "store");
        }
        ASSERT_GT(sweeper, 0);
        int failed = 0;
        constexpr int kWrites = 200;
        for (int write = 1; write <= kWrites; ++write) {
            XSafeOutputFile output;
            if (!output.TryOpen(folder / "store")) {
                ++failed;
                continue;
            }
            WriteFileBytes(output.WritePath(), std::to_string(write));
            if (!output.Commit())
                ++failed;
        }
        ::kill(sweeper, SIGKILL);
        ::waitpid(sweeper, nullptr, 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(ReadFileBytes(folder / "store"), std::to_string(kWrites));
    }
}

TEST(XSafeOutputFile, ALinkIsFollowedToItsTargetWhichIsMadeWhenMissing) {
    ScratchFolder folder;
    fs::create_directory(folder / "real");
    struct Case {
        const char *link;
        fs::path target;
        fs::path written;
    };
    const Case cases[] = {
        {"absolute.pdf", folder / "real" / "a.pdf", folder / "real" / "a.pdf"},
        {"relative.pdf", "real/b.pdf", folder / "real" / "b.pdf"},
        {"chain.pdf", "relative.pdf", folder / "real" / "b.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.target, folder / c.link);
        XSafeOutputFile output;
        output.Open(folder / c.link);
        WriteFileBytes(output.WritePath(), c.link);
        ASSERT_TRUE(output.Commit());
        EXPECT_EQ(output.CommittedPath(), c.written);
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        EXPECT_EQ(fs::read_symlink(folder / c.link), c.target);
        EXPECT_EQ(ReadFileBytes(c.written), c.link);
    }
    EXPECT_EQ(FileNames(folder / "real"), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(XSafeOutputFile, LoopsAndReadOnlyFilesAreRefusedBeforeAnythingIsMade) {
    ScratchFolder folder;
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    fs::create_symlink("self", folder / "self");
    WriteFileBytes(folder / "locked.pdf", "read only");
    ::chmod((folder / "locked.pdf").c_str(), 0444);
    fs::create_symlink("locked.pdf", folder / "to-locked.pdf");
    struct Case {
        const char *name;
        int error;
    };
    const Case cases[] = {
        {"loop-a", ELOOP},         {"self", ELOOP},           {"locked.pdf", EACCES},
        {"to-locked.pdf", EACCES}, {"loop-a/out.pdf", ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool named : {false, true}) {
            const NamedRoad road(named);
            XSafeOutputFile output;
            errno = 0;
            EXPECT_EQ(ThrownCode([&] { output.Open(folder / c.name); }), kOutputFileFailed);
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
            EXPECT_TRUE(output.WritePath().empty());
        }
    }
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{"locked.pdf", "loop-a", "loop-b", "self", "to-locked.pdf"}));
    EXPECT_TRUE(fs::is_symlink(folder / "loop-a"));
    EXPECT_EQ(ReadFileBytes(folder / "locked.pdf"), "read only");
}

TEST(XSafeOutputFile, LongNamesFitBeforeAnyWorkStarts) {
    ScratchFolder folder;
    // New names: the base is shortened so that name, number and extension fit, each time.
    for (const size_t length : {251u, 252u, 255u, 400u}) {
        SCOPED_TRACE(length);
        const std::string base(length, 'n');
        std::vector<fs::path> written;
        for (int run = 0; run < 3; ++run) {
            XSafeOutputFile output;
            output.OpenNew(folder.Path(), base, "pdf");
            WriteFileBytes(output.WritePath(), "pdf");
            ASSERT_TRUE(output.Commit()) << run;
            EXPECT_LE(output.CommittedPath().filename().string().size(), 255u);
            EXPECT_EQ(output.CommittedPath().extension(), ".pdf");
            written.push_back(output.CommittedPath());
        }
        EXPECT_EQ(std::set<fs::path>(written.begin(), written.end()).size(), 3u);
        for (const fs::path &file : written)
            fs::remove(file);
    }
    // A destination named by the caller that no folder can hold fails at once.
    XSafeOutputFile output;
    errno = 0;
    EXPECT_EQ(ThrownCode([&] { output.Open(folder / std::string(256, 'x')); }), kOutputFileFailed);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(output.WritePath().empty());
    output.Open(folder / std::string(255, 'x'));
    WriteFileBytes(output.WritePath(), "fits");
    EXPECT_TRUE(output.Commit());
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{std::string(255, 'x')});
}

TEST(XSafeOutputFile, ALinkInASharedStickyFolderIsFollowedOnlyAsTheKernelAllows) {
    // Links of a second user: made by giving them away, which only root may.
    constexpr uid_t kOther = 65534;
    ScratchFolder folder;
    fs::create_directory(folder / "home");
    WriteFileBytes(folder / "home" / "secret.txt", "secret");
    WriteFileBytes(folder / "home" / "in.xps", "source");
    const fs::path shared = folder / "shared";
    const fs::path theirs = folder / "theirs";
    for (const fs::path &sticky : {shared, theirs}) {
        fs::create_directory(sticky);
        ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    }
    if (::geteuid() != 0 || ::lchown(theirs.c_str(), kOther, kOther) != 0)
        GTEST_SKIP() << "no second user can be made here";
    struct Case {
        fs::path link;
        fs::path target;
        uid_t owner;
        bool followed;
    };
    const Case cases[] = {
        // Planted by the other user in a folder of this one's.
        {shared / "report.pdf", folder / "home" / "secret.txt", kOther, false},
        {shared / "new.pdf", folder / "home" / "missing.pdf", kOther, false},
        {shared / "source.pdf", folder / "home" / "in.xps", kOther, false},
        {shared / "chain.pdf", "report.pdf", ::geteuid(), false},
        // This user's own link, and the link of the folder's owner.
        {shared / "own.pdf", folder / "home" / "own.pdf", ::geteuid(), true},
        {theirs / "owner.pdf", folder / "home" / "owner.pdf", kOther, true},
    };
    for (const Case &c : cases) {
        fs::create_symlink(c.target, c.link);
        ASSERT_EQ(::lchown(c.link.c_str(), c.owner, c.owner), 0);
    }
    for (const bool named : {false, true}) {
        const NamedRoad road(named);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.link.string() + (named ? ", named" : ""));
            XSafeOutputFile output;
            errno = 0;
            const int code = ThrownCode([&] { output.Open(c.link, folder / "home" / "in.xps"); });
            if (!c.followed) {
                EXPECT_EQ(code, kOutputFileFailed);
                EXPECT_EQ(errno, EACCES) << std::strerror(errno);
                continue;
            }
            ASSERT_EQ(code, 0);
            WriteFileBytes(output.WritePath(), "written");
            ASSERT_TRUE(output.Commit());
            EXPECT_EQ(ReadFileBytes(c.target), "written");
        }
    }
    EXPECT_EQ(ReadFileBytes(folder / "home" / "secret.txt"), "secret");
    EXPECT_EQ(ReadFileBytes(folder / "home" / "in.xps"), "source");
    EXPECT_EQ(FileNames(folder / "home"),
              (std::vector<std::string>{"in.xps", "own.pdf", "owner.pdf", "secret.txt"}));
    EXPECT_EQ(FileNames(shared),
              (std::vector<std::string>{"chain.pdf", "new.pdf", "own.pdf", "report.pdf", "source.pdf"}));
}

TEST(XSafeOutputFile, WithoutLocksNothingIsLeftBehindAndTheFileIsStillWritten) {
    const NamedRoad road(true);
    ScratchFolder folder;
    WriteFileBytes(folder / "out.pdf", "earlier");
    {
        // A file system without a lock daemon: the file is written, and no sweep takes what it cannot lock.
        const Playing<int> noLocks(lockFailure, ENOLCK);
        ASSERT_TRUE(DiesKilled([&] {
            XSafeOutputFile output;
            output.TryOpen(folder / "killed.pdf");
            ::raise(SIGKILL);
        }));
        const std::vector<std::string> left = FileNames(folder.Path());
        EXPECT_EQ(XSafeOutputFile::RemoveStaleTemporaries(folder.Path(), "killed.pdf"), 0);
        for (const std::string &name : left)
            fs::remove(folder / name);
        WriteFileBytes(folder / "out.pdf", "earlier");
        XSafeOutputFile output;
        output.Open(folder / "out.pdf");
        WriteFileBytes(output.WritePath(), "new");
        EXPECT_TRUE(output.Commit());
        EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "new");
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    }
    {
        // Any other failure of the lock is reported as it is, with nothing made.
        const Playing<int> brokenLocks(lockFailure, EIO);
        XSafeOutputFile output;
        errno = 0;
        EXPECT_EQ(ThrownCode([&] { output.Open(folder / "out.pdf"); }), kOutputFileFailed);
        EXPECT_EQ(errno, EIO) << std::strerror(errno);
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    }
}

TEST(XSafeOutputFile, WithoutProcNoTemporaryIsMadeThatCouldOnlyBeReachedByName) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedRoad road(named);
        ScratchFolder folder;
        const Playing<bool> noProc(withoutProc, true);
        XSafeOutputFile output;
        errno = 0;
        EXPECT_EQ(ThrownCode([&] { output.Open(folder / "out.pdf"); }), kOutputFileFailed);
        EXPECT_EQ(errno, ENOTSUP) << std::strerror(errno);
        EXPECT_EQ(ThrownCode([&] { output.OpenNew(folder.Path(), "out", "pdf"); }), kOutputFileFailed);
        EXPECT_TRUE(output.WritePath().empty());
        EXPECT_TRUE(FileNames(folder.Path()).empty());
    }
}

TEST(XSafeOutputFile, AFolderThatCannotBeReadDuringTheSweepFailsNothing) {
    const NamedRoad road(true);
    ScratchFolder folder;
    for (const char *name : {"a", "b", "c"})
        WriteFileBytes(folder / name, name);
    const std::vector<int> before = OpenDescriptors();
    {
        // The first output of the run to this folder sweeps it; the read fails after the first entry.
        const Playing<int> failingReads(folderReadsLeft, 1);
        XSafeOutputFile output;
        bool opened = false;
        EXPECT_NO_THROW(opened = output.TryOpen(folder / "out.pdf"));
        ASSERT_TRUE(opened);
        WriteFileBytes(output.WritePath(), "out");
        EXPECT_TRUE(output.Commit());
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "out");
}

TEST(XSafeOutputFile, TheNamedTemporaryIsPrivateWhileWritten) {
    const NamedRoad road(true);
    ScratchFolder folder;
    const mode_t mask = ::umask(022);
    WriteFileBytes(folder / "private.txt", "earlier");
    ASSERT_EQ(::chmod((folder / "private.txt").c_str(), 0600), 0);
    for (const char *name : {"private.txt", "new.txt"}) {
        SCOPED_TRACE(name);
        XSafeOutputFile output;
        output.Open(folder / name);
        struct stat written {};
        ASSERT_EQ(::fstat(output.Descriptor(), &written), 0);
        EXPECT_EQ(written.st_mode & 077, 0u);
        WriteFileBytes(output.WritePath(), "new");
        ASSERT_TRUE(output.Commit());
    }
    ::umask(mask);
    // Once in place, each has the permissions it would have had: the replaced file's, a new file's.
    struct stat info {};
    ASSERT_EQ(::stat((folder / "private.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((folder / "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(XSafeOutputFile, AFolderIsReadOnceWhateverTheNumberOfOutputsWrittenInIt) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedRoad road(named);
        ScratchFolder folder;
        for (int i = 0; i < 300; ++i)
            WriteFileBytes(folder / ("file-" + std::to_string(i)), "");
        struct stat folderInfo {};
        ASSERT_EQ(::stat(folder.Path().c_str(), &folderInfo), 0);
        // Listings of the folder read to their end.
        int listings = 0;
        readWatcher = [&](DIR *listing, const dirent *entry) {
            struct stat info {};
            if (!entry && ::fstat(::dirfd(listing), &info) == 0 && info.st_dev == folderInfo.st_dev &&
                info.st_ino == folderInfo.st_ino)
                ++listings;
        };
        // Page images as a conversion writes them: each to a name of its own, new or replacing.
        bool written = true;
        for (int page = 1; page <= 40; ++page) {
            XSafeOutputFile output;
            if (page % 2 == 0)
                output.OpenNew(folder.Path(), "page-" + std::to_string(page), "png");
            else
                output.Open(folder / ("page-" + std::to_string(page) + ".png"));
            WriteFileBytes(output.WritePath(), "image");
            written = output.Commit() && written;
        }
        readWatcher = nullptr;
        EXPECT_TRUE(written);
        EXPECT_EQ(listings, 1);
        EXPECT_EQ(FileNames(folder.Path()).size(), 340u);
    }
}

TEST(XSafeOutputFile, ANewFilesTemporaryThatAKilledWriterNamedIsSweptByALaterOutputOfItsName) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const NamedRoad road(named);
        ScratchFolder folder;
        // Killed once its temporary has a name: at its making on the named road, at the commit otherwise.
        ASSERT_TRUE(DiesKilled([&] {
            linkWatcher = [](const char *) { ::raise(SIGKILL); };
            XSafeOutputFile output;
            output.OpenNew(folder.Path(), "Report", "pdf");
            WriteFileBytes(output.WritePath(), "partial");
            if (named)
                ::raise(SIGKILL);
            output.Commit();
        }));
        const std::vector<std::string> left = FileNames(folder.Path());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with(".Report.pdf.")) << left[0];
        // As earlier releases named them, without the name.
        const std::string nameless = "..00000000000000ab.part";
        WriteFileBytes(folder / nameless, "partial");
        // The next output of that name in another run takes it away, and the first to the folder the
        // nameless.
        XSafeOutputFile output;
        output.OpenNew(folder.Path(), "Report", "pdf");
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / left[0])));
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / nameless)));
        WriteFileBytes(output.WritePath(), "whole");
        ASSERT_TRUE(output.Commit());
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"Report.pdf"});
    }
}
