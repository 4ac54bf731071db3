#include "FVProgramEntry.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <malloc.h>

namespace {

std::atomic<bool> g_StopSignal{false};
std::atomic<bool> g_FileSizeLimit{false};

void OnStopSignal(int) {
    g_StopSignal.store(true);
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

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGINT, SIGTERM})
        ::sigaction(number, &action, nullptr);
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
