/*
 * Keeps a process-wide atomic count of memory shortages that any thread may add to or read.
 */
#include "kit/MemoryShortage.h"

#include <atomic>

namespace {

std::atomic<uint64_t> g_Shortages{0};

} // namespace

void NoteMemoryShortage() {
    g_Shortages.fetch_add(1, std::memory_order_relaxed);
}

uint64_t MemoryShortages() {
    return g_Shortages.load(std::memory_order_relaxed);
}
