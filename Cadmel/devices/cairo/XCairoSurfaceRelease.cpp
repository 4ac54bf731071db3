#include "cairo/XCairoSurfaceRelease.h"

#include "pixmap/XSampleMemory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Room beside the pixels for the records cairo and pixman make with the copy.
constexpr size_t kCopyRecords = size_t{1} << 16;

std::mutex g_KeptLock;
std::vector<cairo_surface_t *> g_Kept;

// True when a copy of the pixels of `surface` could be allocated now (or none is needed).
bool CopyCanBeMade(cairo_surface_t *surface) {
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_reference_count(surface) != 1)
        return true;
    const int stride = cairo_image_surface_get_stride(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (stride <= 0 || height <= 0)
        return true;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    if (XSampleAllocationFails(bytes))
        return false;
    void *room = std::malloc(bytes + kCopyRecords);
    if (!room)
        return false;
    std::free(room);
    return true;
}

} // namespace

void XReleaseCairoSurface(cairo_surface_t *surface) {
    const std::lock_guard<std::mutex> lock(g_KeptLock);
    // Those kept earlier go first, where the memory is there now.
    for (auto kept = g_Kept.begin(); kept != g_Kept.end();) {
        if (CopyCanBeMade(*kept)) {
            cairo_surface_destroy(*kept);
            kept = g_Kept.erase(kept);
        } else {
            ++kept;
        }
    }
    if (!surface)
        return;
    if (CopyCanBeMade(surface)) {
        cairo_surface_destroy(surface);
        return;
    }
    try {
        g_Kept.push_back(surface);
    } catch (...) {
        // Without room even to keep it the surface can only be left as it is.
    }
}

void XReleaseCairoPattern(cairo_pattern_t *pattern) {
    if (!pattern)
        return;
    cairo_surface_t *surface = nullptr;
    if (cairo_pattern_get_reference_count(pattern) == 1 &&
        cairo_pattern_get_surface(pattern, &surface) == CAIRO_STATUS_SUCCESS && surface)
        cairo_surface_reference(surface);
    else
        surface = nullptr;
    cairo_pattern_destroy(pattern);
    XReleaseCairoSurface(surface);
}

size_t XCairoSurfacesKeptForMemory() {
    const std::lock_guard<std::mutex> lock(g_KeptLock);
    return g_Kept.size();
}
