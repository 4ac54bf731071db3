// An output copied into a pipe waits for room only until a stop is asked, whichever thread asks.
#include "stream/OutputCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// In a child of its own, as the end of the waits holds for the rest of the process: copies 1 MiB into a
// pipe nobody reads and, from another thread once the pipe is full, ends the waits. The child's status: 0
// when the copy failed with EINTR, 1 when it went otherwise; SIGALRM when it never ended.
int CopyIntoAFullPipeAndEndTheWait() {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::alarm(20);
    int channel[2];
    const int from = ::memfd_create("output", MFD_CLOEXEC);
    const std::string bytes(size_t(1) << 20, 'x');
    if (::pipe(channel) != 0 || from < 0 ||
        ::write(from, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        ::fcntl(channel[1], F_SETFL, O_NONBLOCK) != 0)
        ::_exit(1);
    std::thread stopper([&] {
        int queued = 0;
        while (::ioctl(channel[0], FIONREAD, &queued) != 0 || queued < 65536)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EndOutputWaits();
    });
    const bool copied = CopyOut(from, channel[1]);
    const int error = errno;
    stopper.join();
    ::_exit(!copied && error == EINTR ? 0 : 1);
}

} // namespace

TEST(OutputCopy, EndingTheWaitsFromAnotherThreadEndsTheCopyIntoAFullPipe) {
    const pid_t child = CopyIntoAFullPipeAndEndTheWait();
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
