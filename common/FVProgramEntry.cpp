#include "FVProgramEntry.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <malloc.h>

namespace {

std::atomic<bool> g_StopSignal{false};
std::atomic<bool> g_FileSizeLimit{false};
std::atomic<void (*)()> g_OnStop{nullptr};

void OnStopSignal(int) {
    g_StopSignal.store(true);
    if (void (*const onStop)() = g_OnStop.load())
        onStop();
}

void OnFileSizeLimit(int) {
    g_FileSizeLimit.store(true);
}

} // namespace

bool SetProgramMallocThresholds() {
    const bool trim = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kProgramMallocTrimThreshold)) == 1;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kProgramMallocMmapThreshold)) == 1;
    return trim && mapped;
}

void CatchStopSignals(void (*onStop)()) {
    if (onStop)
        g_OnStop.store(onStop);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGINT, SIGTERM})
        ::sigaction(number, &action, nullptr);
    // A hangup or quit the program was started to ignore (nohup, a shell's background job) stays ignored.
    for (const int number : {SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool StopSignalReceived() {
    return g_StopSignal.load();
}

void CatchFileSizeLimit() {
    // Caught rather than ignored, to tell that it happened; the write that raised it fails with EFBIG.
    struct sigaction action {};
    action.sa_handler = OnFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

bool FileSizeLimitReached() {
    return g_FileSizeLimit.load();
}
