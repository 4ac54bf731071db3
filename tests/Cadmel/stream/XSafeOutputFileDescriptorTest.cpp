// Outputs to a regular file that the process was given open, by the descriptor's path (/proc/self/fd/N,
// /proc/thread-self/fd/N, /dev/fd/N, /dev/stdout), as a shell gives `>> log`, `3<> file` or `> file`: written
// through that descriptor as it was opened, never opened anew, and left as it was when the output fails.
#include "CapturedCall.h"
#include "FileBytes.h"
#include "SafeOutputFixtures.h"
#include "ScratchFolder.h"
#include "stream/XSafeOutputFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The file (device and inode) whose writes fail with EIO once `writeBudget` bytes went to it, by any
// descriptor; none while `failing` is false.
bool failing = false;
struct stat failingFile {};
size_t writeBudget = 0;

// The bytes of an output: long enough to take several copies.
std::string OutputBytes() {
    std::string bytes;
    for (int line = 0; bytes.size() < 200000; ++line)
        bytes += "line " + std::to_string(line) + "\n";
    return bytes;
}

off_t OffsetOf(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

} // namespace

// Every write of the program passes here, so a test can make the writes to one file fail part-way.
extern "C" ssize_t write(int fd, const void *bytes, size_t length) {
    struct stat info {};
    if (failing && ::fstat(fd, &info) == 0 && info.st_dev == failingFile.st_dev &&
        info.st_ino == failingFile.st_ino) {
        if (writeBudget == 0) {
            errno = EIO;
            return -1;
        }
        length = std::min(length, writeBudget);
        writeBudget -= length;
    }
    return ::syscall(SYS_write, fd, bytes, length);
}

TEST(XSafeOutputFile, AFileGivenOpenIsWrittenThroughItsDescriptorAsItWasOpened) {
    const std::string bytes = OutputBytes();
    const std::string older(300000, 'o');
    struct Case {
        const char *name;
        int flags;
        std::string before;
        off_t offset;
        std::string expected;
    };
    const Case cases[] = {
        // ">> log": the output follows what the file held.
        {"append", O_WRONLY | O_APPEND, "log line\n", 0, "log line\n" + bytes},
        // "3<> file": written from the offset, the longer old bytes after it cut off.
        {"read and write", O_RDWR, older, 0, bytes},
        {"read and write after a head", O_RDWR, "head" + older, 4, "head" + bytes},
        // "> file".
        {"emptied", O_WRONLY | O_TRUNC, older, 0, bytes},
    };
    for (const std::string prefix : {"/proc/self/fd/", "/dev/fd/", "/proc/thread-self/fd/"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(prefix + c.name);
            ScratchFolder folder;
            WriteFileBytes(folder / "out.pdf", c.before);
            const int fd = ::open((folder / "out.pdf").c_str(), c.flags | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::lseek(fd, c.offset, SEEK_SET), c.offset);
            const std::string before = ReadFileBytes(folder / "out.pdf");
            const std::string path = prefix + std::to_string(fd);
            {
                // Discarded: the file and its offset stay as they were.
                XSafeOutputFile output;
                output.Open(path);
                EXPECT_TRUE(output.InPlace());
                WriteFileBytes(output.WritePath(), bytes);
                output.Discard();
                EXPECT_TRUE(ReadFileBytes(folder / "out.pdf") == before);
                EXPECT_EQ(OffsetOf(fd), c.offset);
            }
            XSafeOutputFile output;
            output.Open(path);
            WriteFileBytes(output.WritePath(), bytes);
            EXPECT_TRUE(ReadFileBytes(folder / "out.pdf") == before);
            ASSERT_TRUE(output.Commit());
            EXPECT_EQ(output.CommittedPath(), path);
            EXPECT_TRUE(ReadFileBytes(folder / "out.pdf") == c.expected);
            // The descriptor stands after the output, as after any write through it.
            EXPECT_EQ(OffsetOf(fd), off_t(c.expected.size()));
            ::close(fd);
            EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
        }
    }
}

TEST(XSafeOutputFile, StandardOutputToAFileKeptForAppendingIsAppendedTo) {
    const std::string bytes = OutputBytes();
    ScratchFolder folder;
    WriteFileBytes(folder / "log.txt", "earlier run\n");
    const pid_t child = ::fork();
    if (child == 0) {
        const int log = ::open((folder / "log.txt").c_str(), O_WRONLY | O_APPEND);
        if (log < 0 || ::dup2(log, STDOUT_FILENO) < 0)
            ::_exit(3);
        XSafeOutputFile output;
        if (!output.TryOpen("/dev/stdout"))
            ::_exit(2);
        WriteFileBytes(output.WritePath(), bytes);
        ::_exit(output.Commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(ReadFileBytes(folder / "log.txt") == "earlier run\n" + bytes);
}

TEST(XSafeOutputFile, AFileGivenOpenIsLeftAsItWasWhenTheOutputCannotGoWhole) {
    const std::string bytes = OutputBytes();
    const std::string older = "head" + std::string(100000, 'o');
    struct Case {
        const char *name;
        int flags;
        off_t offset;
    };
    const Case cases[] = {
        {"append", O_WRONLY | O_APPEND, 0},
        {"read and write", O_RDWR, 50000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteFileBytes(folder / "out.pdf", older);
        const int fd = ::open((folder / "out.pdf").c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, c.offset, SEEK_SET), c.offset);
        const std::string path = "/dev/fd/" + std::to_string(fd);
        // No room for the output: nothing of it is written.
        EXPECT_EQ(InChildWithFileSizeLimit(bytes.size() + 1000,
                                           [&] {
                                               XSafeOutputFile output;
                                               if (!output.TryOpen(path))
                                                   return 2;
                                               WriteFileBytes(output.WritePath(), bytes);
                                               return output.Commit() ? 0 : 1;
                                           }),
                  1);
        EXPECT_TRUE(ReadFileBytes(folder / "out.pdf") == older);
        // The file fails part-way: what went is taken back, the bytes written over put back.
        {
            XSafeOutputFile output;
            output.Open(path);
            WriteFileBytes(output.WritePath(), bytes);
            ASSERT_EQ(::fstat(fd, &failingFile), 0);
            writeBudget = 70000;
            failing = true;
            errno = 0;
            const bool committed = output.Commit();
            const int error = errno;
            failing = false;
            EXPECT_FALSE(committed);
            EXPECT_EQ(error, EIO) << std::strerror(error);
        }
        EXPECT_TRUE(ReadFileBytes(folder / "out.pdf") == older);
        EXPECT_EQ(OffsetOf(fd), c.offset);
        ::close(fd);
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"out.pdf"});
    }
}

TEST(XSafeOutputFile, ADescriptorNotOpenForWritingIsRefusedBeforeAnythingIsMade) {
    ScratchFolder folder;
    WriteFileBytes(folder / "in.txt", "kept");
    const int fd = ::open((folder / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    XSafeOutputFile output;
    errno = 0;
    EXPECT_EQ(ThrownCode([&] { output.Open("/dev/fd/" + std::to_string(fd)); }), kOutputFileFailed);
    EXPECT_EQ(errno, EBADF) << std::strerror(errno);
    EXPECT_TRUE(output.WritePath().empty());
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(folder / "in.txt"), "kept");
}

TEST(XSafeOutputFile, TheTemporaryOfAnotherOutputIsWrittenInPlace) {
    ScratchFolder folder;
    XSafeOutputFile outer;
    outer.Open(folder / "out.pdf");
    XSafeOutputFile inner;
    inner.Open(outer.WritePath());
    EXPECT_TRUE(inner.InPlace());
    EXPECT_EQ(inner.WritePath(), outer.WritePath());
    WriteFileBytes(inner.WritePath(), "nested");
    ASSERT_TRUE(inner.Commit());
    ASSERT_TRUE(outer.Commit());
    EXPECT_EQ(ReadFileBytes(folder / "out.pdf"), "nested");
}
