#include "cairo/XCairoFontCaches.h"

#include <cairo.h>

#include <atomic>

namespace {

std::atomic<bool> g_ResetPermitted{false};

} // namespace

void PermitCairoFontCacheReset() {
    g_ResetPermitted.store(true);
}

void ResetCairoFontCaches() {
    if (g_ResetPermitted.load())
        cairo_debug_reset_static_data();
}
