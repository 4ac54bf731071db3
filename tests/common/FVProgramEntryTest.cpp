#include "FVProgramEntry.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// In a child process, from glibc's initial thresholds with or without the program settings: 1 when a block of
// 8 MiB comes from the heap rather than a mapping of its own, plus 2 when, once freed, the heap keeps it
// rather than trimming it.
int ChildMallocBehaviour(bool programSettings) {
    const pid_t child = ::fork();
    if (child == 0) {
        // glibc's initial thresholds and a trimmed heap, whatever this process's earlier frees left.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        if (programSettings && !SetProgramMallocThresholds())
            ::_exit(100);
        constexpr size_t kBlock = size_t(8) << 20;
        const size_t mapped = mallinfo2().hblks;
        void *block = std::malloc(kBlock);
        if (!block)
            ::_exit(101);
        std::memset(block, 1, kBlock);
        const bool fromHeap = mallinfo2().hblks == mapped;
        std::free(block);
        const bool kept = mallinfo2().keepcost >= kBlock;
        ::_exit((fromHeap ? 1 : 0) + (kept ? 2 : 0));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(ProgramEntry, MallocThresholdsKeepMidSizedBlocksOnTheHeapAndFreedMemoryInIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's malloc";
#endif
    EXPECT_EQ(ChildMallocBehaviour(true), 3);
    EXPECT_EQ(ChildMallocBehaviour(false), 0);
}

TEST(ProgramEntry, EveryStopSignalRaisesTheStopFlagOnceAndEndsTheProcessTheSecondTime) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(number);
        const pid_t child = ::fork();
        if (child == 0) {
            // SIGQUIT's default action dumps core: none is wanted here.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            CatchStopSignals();
            if (StopSignalReceived())
                ::_exit(10);
            ::raise(number);
            if (!StopSignalReceived())
                ::_exit(11);
            // The second one is not caught.
            ::raise(number);
            ::_exit(12);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), number);
    }
}

TEST(ProgramEntry, AClosedPipeFailsTheWriteInsteadOfEndingTheProcess) {
    const pid_t child = ::fork();
    if (child == 0) {
        CatchStopSignals();
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(10);
        ::close(ends[0]);
        ::raise(SIGPIPE);
        const ssize_t written = ::write(ends[1], "x", 1);
        ::_exit(written < 0 && errno == EPIPE && !StopSignalReceived() ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProgramEntry, AStopSignalCallsTheProgramsOwnStop) {
    static std::atomic<int> stops{0};
    const pid_t child = ::fork();
    if (child == 0) {
        CatchStopSignals([] { stops.fetch_add(1); });
        ::raise(SIGHUP);
        ::_exit(stops.load() == 1 && StopSignalReceived() ? 0 : 10);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProgramEntry, AHangupOrQuitIgnoredAtTheStartStaysIgnored) {
    for (const int number : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(number);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(number, SIG_IGN);
            CatchStopSignals();
            ::raise(number);
            ::_exit(StopSignalReceived() ? 10 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
