/*
 * Allocates sample blocks with malloc or calloc. A block whose size equals the one set by
 * XFailSampleAllocationsOf yields null instead, as exhausted memory would.
 */
#include "pixmap/XSampleMemory.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<size_t> g_FailingSize{0};

} // namespace

uint8_t *XAllocateSampleBytes(size_t bytes, bool zeroed) {
    bytes = bytes > 0 ? bytes : 1;
    if (XSampleAllocationFails(bytes))
        return nullptr;
    return static_cast<uint8_t *>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}

bool XSampleAllocationFails(size_t bytes) {
    return bytes == g_FailingSize.load(std::memory_order_relaxed);
}

void XFailSampleAllocationsOf(size_t bytes) {
    g_FailingSize.store(bytes, std::memory_order_relaxed);
}
