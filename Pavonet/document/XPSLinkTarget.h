// One named link target of a document (a LinkTarget of a page). A document's targets form a singly
// linked list in document order, owned from its head.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct XPSLinkTarget {
    XPSLinkTarget() = default;
    // Frees every following target, one after the other.
    ~XPSLinkTarget();
    XPSLinkTarget(const XPSLinkTarget &) = delete;
    XPSLinkTarget &operator=(const XPSLinkTarget &) = delete;

    std::string name;
    std::unique_ptr<XPSLinkTarget> next;
    // Bounds of the element that carries the name, in output units; filled when the element is drawn.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t pageIndex = -1; // 0-based page whose content lists the target
    int32_t placed = 0;     // 1 once a named destination was made for it on the output
};

// Targets by name, each name leading to the first target that carries it.
using XPSLinkTargetIndex = std::unordered_map<std::string_view, XPSLinkTarget *>;
